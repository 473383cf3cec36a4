// The clip table, the bank as the build embedded it, and the lookup.
#include "clips/clip_bank.h"
#include "clips/clip_table.h"
#include "clips/play_handlers.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using clips::kClipTable;

// Puts the bytes together lowest first, whatever the host's byte order or the block's alignment.
// Each byte is widened before its shift, so a top byte of 128 or more cannot overflow a signed
// int. Four bytes must be present from the given offset.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
// The length is passed explicitly because chunk identifiers have no terminator; "fmt " includes
// its trailing space.
std::string id_at(std::span<const std::uint8_t> b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// Button number → the clips it plays, from the table.
std::map<int, std::vector<int>> clips_of_buttons() {
    // Keeps a list for each button, so that a button entered under two clips shows up as two
    // entries instead of the later one hiding the earlier.
    std::map<int, std::vector<int>> of_button;
    for (const auto& row : kClipTable)
        for (const auto& b : row.buttons)
            if (b.button != 0) of_button[b.button].push_back(row.clip);
    return of_button;
}

TEST(ClipTable, EveryClipHasItsButtonsAndEveryClipButtonOneClip) {
    std::map<int, int> buttons_of_clip;
    for (std::size_t i = 0; i < kClipTable.size(); ++i) {
        // Other code finds a clip's row at index clip - 1, which holds only while the rows stay in
        // this order.
        EXPECT_EQ(kClipTable[i].clip, int(i) + 1) << "rows in clip-number order";
        for (const auto& b : kClipTable[i].buttons) {
            if (b.button == 0) continue;
            ++buttons_of_clip[kClipTable[i].clip];
            EXPECT_NE(b.caption, nullptr);
        }
    }
    // A clip without a button never gets an entry, so it would show as a smaller map. With clip 3
    // counted twice, 86 clips make 87 buttons, which is 89 less the two that play nothing.
    ASSERT_EQ(buttons_of_clip.size(), 86u) << "every clip reachable";
    for (const auto& [clip, count] : buttons_of_clip) EXPECT_EQ(count, clip == 3 ? 2 : 1) << "clip " << clip;

    const auto of_button = clips_of_buttons();
    EXPECT_EQ(of_button.size(), std::size_t(clips::kClipButtonCount));
    EXPECT_EQ(of_button.at(58), std::vector<int>{3});
    EXPECT_EQ(of_button.at(59), std::vector<int>{3});
    // The grid's buttons are 按钮1 to 按钮89; 按钮7 (stop) and 按钮9 (About)
    // are the only ones that play no clip.
    for (int button = 1; button <= clips::kHighestButton; ++button) {
        SCOPED_TRACE("按钮" + std::to_string(button));
        const bool plays = button != 7 && button != 9;
        // Fatal, because the lookup with at below would throw for a button that is missing from
        // the map.
        ASSERT_EQ(of_button.count(button), plays ? 1u : 0u);
        if (plays) {
            EXPECT_EQ(of_button.at(button).size(), 1u) << "one clip per button";
        }
        EXPECT_EQ(clips::play_handler(button) != nullptr, plays);
    }
}

TEST(ClipBank, EveryBlockAsEmbedded) {
    // Where the next block must begin; it moves on by each block's size, so a gap, an overlap or a
    // swapped pair shows at once.
    const std::uint8_t* next = clips::clip(1).data();
    std::size_t total = 0;
    for (const auto& row : kClipTable) {
        SCOPED_TRACE("clip " + std::to_string(row.clip));
        const auto b = clips::clip(row.clip);
        const std::uint32_t d = row.data_size;
        // Bytes in one frame, a sample for each channel: stereo 16-bit gives 2 * 16 / 8 = 4, mono
        // 8-bit gives 1.
        const std::uint16_t align = static_cast<std::uint16_t>(row.channels * row.bits_per_sample / 8);
        ASSERT_EQ(b.data(), next) << "blocks back to back, in clip order";
        // Two 4-byte words and a 44-byte WAV header come before the samples. For clip 44, with
        // 17536 bytes of samples, the block is 17588 bytes. Fatal, because the reads below rely on
        // the header being there.
        ASSERT_EQ(b.size(), d + 52u);
        next += b.size();
        total += b.size();

        EXPECT_EQ(u32_at(b, 0), 1u) << "count word";
        EXPECT_EQ(u32_at(b, 4), d + 44) << "length field: the WAV file, all of the block after it";
        EXPECT_EQ(id_at(b, 8), "RIFF");
        EXPECT_EQ(u32_at(b, 12), d + 36) << "RIFF size";
        EXPECT_EQ(id_at(b, 16), "WAVE");
        EXPECT_EQ(id_at(b, 20), "fmt ") << "format chunk first";
        EXPECT_EQ(u32_at(b, 24), 16u);
        EXPECT_EQ(u16_at(b, 28), 1u) << "integer PCM";
        EXPECT_EQ(u16_at(b, 30), row.channels);
        EXPECT_EQ(u32_at(b, 32), row.samples_per_sec);
        EXPECT_EQ(u32_at(b, 36), row.samples_per_sec * align) << "bytes per second";
        EXPECT_EQ(u16_at(b, 40), align);
        EXPECT_EQ(u16_at(b, 42), row.bits_per_sample);
        EXPECT_EQ(id_at(b, 44), "data") << "data chunk second";
        EXPECT_EQ(u32_at(b, 48), d);
        EXPECT_EQ(d % align, 0u) << "whole frames";
    }
    // The 86 blocks spend 86 * 52 = 4472 bytes on headers, which leaves 49352000 bytes of samples.
    EXPECT_EQ(total, 49'356'472u);
    // The bank as a whole is exactly the blocks: what the player shares
    // copies within.
    EXPECT_EQ(clips::bank().data(), clips::clip(1).data());
    EXPECT_EQ(clips::bank().size(), total);
}

TEST(ClipBank, ClipsWithOddSizesAndTheEightBitClip) {
    // Written out as literals, not taken from the table, so a mistake shared by the table and the
    // bank still shows. The RIFF size is 8 less than the file length because it leaves out its own
    // identifier and size field.
    const struct {
        int clip;
        std::uint32_t length, riff, rate;
        std::uint16_t channels, bits, align;
    } cases[] = {
        {46, 894508, 894500, 44100, 2, 16, 4},
        {44, 17580, 17572, 22050, 1, 8, 1},
        {25, 30044, 30036, 11025, 2, 16, 4},
        {26, 3760044, 3760036, 11025, 2, 16, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("clip " + std::to_string(c.clip));
        const auto b = clips::clip(c.clip);
        EXPECT_EQ(u32_at(b, 4), c.length);
        EXPECT_EQ(u32_at(b, 12), c.riff);
        EXPECT_EQ(u32_at(b, 32), c.rate);
        EXPECT_EQ(u16_at(b, 30), c.channels);
        EXPECT_EQ(u16_at(b, 42), c.bits);
        EXPECT_EQ(u16_at(b, 40), c.align);
    }
    // Unsigned 8-bit samples swing around 128, not around 0.
    const auto samples = clips::clip(44).subspan(8 + 44);
    // The 0.0 makes the sum run in double; an integer start value would make it run in that
    // integer type.
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / double(samples.size());
    EXPECT_NEAR(mean, 128.0, 8.0);
}

TEST(ClipBank, NumbersOutsideTheBankGiveNothing) {
    // 0 and 87 are the neighbours of the valid range 1 to 86. INT_MIN catches a lookup that
    // subtracts 1 before checking the range, which would overflow.
    for (int n : {0, -1, 87, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(clips::clip(n).empty());
    }
    // 7 and 9 lie within the button numbers but play no clip, while 0 and 90 lie just outside
    // them.
    for (int button : {0, -1, 7, 9, 90, INT_MIN, INT_MAX}) EXPECT_EQ(clips::play_handler(button), nullptr) << button;
}

}  // namespace
