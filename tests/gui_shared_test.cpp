// What both GUI runtimes share, without a window: GBK text both ways, the
// Tab order's steps and the arrow keys over a small grid with a control
// spanning several cells. Run natively and, in the Windows stage, under Wine
// against the Windows build's code page 936.
#include "window_model/gbk_text.h"
#include "gui/shared/keyboard_focus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using gui::shared::Arrow;

TEST(GbkText, BothWays) {
    struct Case {
        std::string gbk;
        const char* utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"V", "V"},
        {"Vemmora\xd2\xf4", "Vemmora音"},
        {"\xa1\xbe\xa1\xbf", "【】"},
        {"\xb2\xa5\xb7\xc5 &x", "播放 &x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gui::gbk_from_utf8(c.utf8), c.gbk) << c.utf8;
        EXPECT_EQ(gui::utf8_from_gbk(c.gbk), c.utf8) << c.utf8;
    }
}

// The marquee cuts its text by bytes: a lone first byte at the end is left
// out when the text is read, and a byte that starts no character skipped.
TEST(GbkText, CutAndStrayBytes) {
    EXPECT_EQ(gui::utf8_from_gbk("Vemmora\xd2"), "Vemmora");
    EXPECT_EQ(gui::utf8_from_gbk("a\xff"
                                 "b"),
              "ab");
}

TEST(TabOrder, StepsAndWrapsRound) {
    const std::vector<std::uint32_t> order = {11, 12, 13};
    struct Case {
        std::uint32_t from;
        bool backwards;
        std::uint32_t to;
    };
    for (const Case& c : {Case{11, false, 12}, Case{13, false, 11}, Case{11, true, 13}, Case{12, true, 11},
                          Case{99, false, 11}, Case{99, true, 13}, Case{0, false, 11}}) {
        EXPECT_EQ(gui::shared::next_in_tab_order(order, c.from, c.backwards), c.to)
            << c.from << (c.backwards ? " back" : "");
    }
    EXPECT_EQ(gui::shared::next_in_tab_order({}, 11, false), 0u);
}

// 1 2 3
// 4 7 7
// 5 7 7
// 6 0 8    (0: an empty cell)
// One run of moves, each from the control the focus is on then.
TEST(ArrowKeys, StepToTheNextControlAndStopAtTheEdge) {
    gui::shared::ArrowKeys keys({.columns = 3, .cells = {1, 2, 3, 4, 7, 7, 5, 7, 7, 6, 0, 8}});
    struct Step {
        std::uint32_t from;
        Arrow arrow;
        std::uint32_t to;  // 0: the focus stays
        const char* why;
    };
    const Step steps[] = {
        {1, Arrow::Left, 0, "the left edge"},
        {1, Arrow::Up, 0, "the top edge"},
        {1, Arrow::Right, 2, "the neighbour"},
        {2, Arrow::Down, 7, "into the tall control at its top"},
        {7, Arrow::Down, 0, "over its own cells and the empty one to the edge"},
        {7, Arrow::Left, 4, "out the way it came in, from its top row"},
        {4, Arrow::Down, 5, "the neighbour below"},
        {5, Arrow::Right, 7, "into it at its lower row"},
        {7, Arrow::Up, 2, "out upwards over its own cell"},
        {3, Arrow::Down, 7, "a click put the focus on 3: from there"},
        {7, Arrow::Left, 4, "across its own cell"},
        {6, Arrow::Right, 8, "over the empty cell"},
        {8, Arrow::Left, 6, "back over it"},
        {7, Arrow::Left, 4, "Tab put the focus on 7: from its top left cell"},
        {99, Arrow::Left, 0, "a control outside the grid"},
    };
    for (const Step& step : steps) EXPECT_EQ(keys.move(step.from, step.arrow), step.to) << step.why;
}

}  // namespace
