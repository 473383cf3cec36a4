// What the board shows, without a window: the clock text, the advert line,
// the marquee's ticks and their colours from the runtime's generator.
#include "app/advert_line.h"
#include "app/clock_text.h"
#include "app/marquee.h"
#include "window_model/gbk_text.h"
#include "app/random_integers.h"
#include "window_model/window_types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using gui::gbk_from_utf8;

// Units that are zero drop off the end only. A zero with a non-zero unit after it stays, so
// 14:00:30 keeps its 0分, while midnight exactly leaves just the date.
TEST(ClockText, ShortensTheTimeFromTheRight) {
    struct Case {
        gui::LocalTime time;
        const char* text;
    };
    const Case cases[] = {
        {{2016, 9, 8, 14, 5, 7}, "2016年9月8日14时5分7秒"},
        {{2016, 9, 8, 14, 5, 0}, "2016年9月8日14时5分"},
        {{2016, 9, 8, 14, 0, 0}, "2016年9月8日14时"},
        {{2016, 9, 8, 14, 0, 30}, "2016年9月8日14时0分30秒"},
        {{2016, 9, 8, 0, 0, 0}, "2016年9月8日"},
        {{2016, 9, 8, 0, 0, 9}, "2016年9月8日0时0分9秒"},
        {{2023, 12, 31, 23, 59, 59}, "2023年12月31日23时59分59秒"},
        {{99, 10, 1, 0, 10, 0}, "99年10月1日0时10分"},
    };
    // The table is in UTF-8 and clock_text gives GBK, so the expected text is converted first; the
    // UTF-8 form labels a failure.
    for (const Case& c : cases) EXPECT_EQ(app::clock_text(c.time), gbk_from_utf8(c.text)) << c.text;
}

TEST(AdvertLine, StudioLineNumberAndBlanks) {
    const std::string studio = gbk_from_utf8("Vemmora音频工作室 调试声卡 安装驱动 搭载各种机架宿主 请加QQ ");
    // The sizes below rest on these 60 bytes: 60 + 11 for the number + 43 blanks = 114.
    ASSERT_EQ(studio.size(), 60u);
    const std::string line = app::advert_line("123 456 789");
    EXPECT_EQ(line, studio + "123 456 789" + std::string(43, ' '));
    EXPECT_EQ(line.size(), app::kAdvertLineLength);

    const std::string& built_in = app::built_in_advert_line();
    EXPECT_EQ(built_in.size(), app::kAdvertLineLength);
    // Takes the number back out of bytes 60 to 70 and rebuilds the line from it, so the test need
    // not state the number.
    EXPECT_EQ(built_in, app::advert_line(built_in.substr(60, 11)));
    EXPECT_EQ(&built_in, &app::built_in_advert_line()) << "made once";
}

TEST(AdvertLineDeathTest, RefusesANumberOfAnotherForm) {
    // The first has the right length of 11 with its blanks misplaced, so a length check alone
    // would not refuse it. Each call dies in a child process, which lets the loop go on.
    for (const char* number : {"12 3456 789", "123456789", "123 456 78a", "123 456 7890"})
        EXPECT_DEATH(app::advert_line(number), "ddd ddd ddd") << number;
}

TEST(RandomIntegers, SameSequenceEveryRun) {
    app::RandomIntegers random;
    const int first_ticks[] = {41, 35, 190, 132, 225, 108, 214, 174, 82};
    for (int expected : first_ticks) EXPECT_EQ(random.draw(0, 255), expected);
    app::RandomIntegers other;
    // A new generator starts the sequence afresh, whatever the other has drawn. 41 % 3 is 2, so 12
    // is expected: the upper bound can itself be drawn.
    EXPECT_EQ(other.draw(10, 12), 10 + 41 % 3) << "a + output mod (b - a + 1)";
}

// Ticks of the first cycle and the first of the next, each with its caption
// and colour; the count never passes L + 2.
TEST(Marquee, TicksThroughACycle) {
    const std::string line = app::built_in_advert_line();
    const std::string vemmora_yin = gbk_from_utf8("Vemmora音");
    struct Case {
        int tick;
        std::string shown;
        gui::Colour colour;  // 0: not checked
        std::int32_t count;  // after the tick
    };
    const Case cases[] = {
        {1, "V", gui::rgb(41, 35, 190), 1},
        {2, "Ve", gui::rgb(132, 225, 108), 2},
        {3, "Vem", gui::rgb(214, 174, 82), 3},
        {7, "Vemmora", 0, 7},
        {8, vemmora_yin.substr(0, 8), 0, 8},  // the first byte of 音 alone
        {9, vemmora_yin, 0, 9},
        {114, line, 0, 114},
        {115, line, 0, 115},
        {116, line, 0, 0},
        {117, "V", 0, 1},
    };
    app::RandomIntegers random;
    std::int32_t count = 0;
    const Case* next = cases;
    for (int tick = 1; tick <= 117; ++tick) {
        // Three draws on every tick, checked or not, keep the sequence in step: tick 2 gets draws
        // 4 to 6. Separate declarators fix the order red, green, blue, which draws written as
        // arguments of one call would not.
        const int red = random.draw(0, 255), green = random.draw(0, 255), blue = random.draw(0, 255);
        const app::MarqueeTick shown = app::marquee_tick(line, count);
        count = shown.count;
        ASSERT_LE(count, static_cast<std::int32_t>(line.size()) + 2);
        // The cases must stay in ascending tick order, since only the next one is compared.
        if (next == std::end(cases) || next->tick != tick) continue;
        SCOPED_TRACE("tick " + std::to_string(tick));
        EXPECT_EQ(shown.shown, next->shown);
        if (next->colour != 0) {
            EXPECT_EQ(gui::rgb(red, green, blue), next->colour);
        }
        EXPECT_EQ(count, next->count);
        ++next;
    }
    // Fails if a case was never reached, for instance one out of order.
    EXPECT_EQ(next, std::end(cases));
}

// L is 0: the count goes to 1, and the tick that would take it to 2 sets it
// back to 0, so it alternates 1, 0.
TEST(Marquee, AnUnsetLineShowsNothingAndItsCountAlternatesOneZero) {
    std::int32_t count = 0;
    for (std::int32_t expected : {1, 0, 1, 0}) {
        const app::MarqueeTick tick = app::marquee_tick({}, count);
        EXPECT_EQ(tick.shown, "");
        EXPECT_EQ(tick.count, expected);
        count = tick.count;
    }
}

TEST(Marquee, LeftPartCutsBytes) {
    EXPECT_EQ(app::left_part("abc", 0), "");
    // As an unsigned length, -3 would become huge and give the whole text.
    EXPECT_EQ(app::left_part("abc", -3), "");
    EXPECT_EQ(app::left_part("abc", 2), "ab");
    EXPECT_EQ(app::left_part("abc", 9), "abc");
}

}  // namespace
