// The sound content of every clip as the generator renders it: its size and
// format, an even level across the bank (peak, loudness), no click at either
// end, no dead stretch, and the same bytes on every run.
#include "clips/clip_table.h"
#include "tools/clipgen/clip_recipes.h"
#include "tools/clipgen/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <ostream>
#include <vector>

namespace clips {
// Names a failing case by its clip, not by the row's bytes.
void PrintTo(const ClipRow& row, std::ostream* out) {
    *out << "clip " << row.clip << " (" << row.buttons[0].caption << ")";
}
}  // namespace clips

namespace {

// The samples of one rendered clip, every channel interleaved, as ±1 full scale.
struct Rendered {
    std::vector<std::uint8_t> bytes;
    std::vector<double> samples;
    int channels;
    int rate;
};

const Rendered& rendered(const clips::ClipRow& row) {
    static std::map<int, Rendered> cache;
    auto found = cache.find(row.clip);
    if (found != cache.end()) return found->second;
    Rendered r{clipgen::render_samples(row), {}, row.channels, static_cast<int>(row.samples_per_sec)};
    if (row.bits_per_sample == 8) {
        for (std::uint8_t b : r.bytes) r.samples.push_back((b - 128) / 128.0);
    } else {
        for (std::size_t i = 0; i + 1 < r.bytes.size(); i += 2)
            r.samples.push_back(static_cast<std::int16_t>(r.bytes[i] | (r.bytes[i + 1] << 8)) / 32768.0);
    }
    return cache.emplace(row.clip, std::move(r)).first->second;
}

double dbfs(double level) { return 20 * std::log10(std::max(level, 1e-12)); }

double peak(const std::vector<double>& s, std::size_t from, std::size_t to) {
    double p = 0;
    for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

double rms(const std::vector<double>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += s[i] * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

class ClipSound : public testing::TestWithParam<clips::ClipRow> {};

TEST_P(ClipSound, HasTheRowsSizeAndAnEvenCleanLevel) {
    const clips::ClipRow& row = GetParam();
    const Rendered& r = rendered(row);
    ASSERT_EQ(r.bytes.size(), row.data_size);
    const std::vector<double>& s = r.samples;

    // Peaks near -1 dBFS, and never a sample at full scale (clipped).
    EXPECT_GT(dbfs(peak(s, 0, s.size())), -3.0);
    EXPECT_LT(dbfs(peak(s, 0, s.size())), -0.5);
    if (row.bits_per_sample == 16) {
        for (std::size_t i = 0; i + 1 < r.bytes.size(); i += 2) {
            auto v = static_cast<std::int16_t>(r.bytes[i] | (r.bytes[i + 1] << 8));
            ASSERT_GT(v, -32767) << "at byte " << i;
            ASSERT_LT(v, 32767) << "at byte " << i;
        }
    }

    // Loudness within one band for the whole bank.
    EXPECT_GT(dbfs(rms(s, 0, s.size())), -24.0);
    EXPECT_LT(dbfs(rms(s, 0, s.size())), -9.0);

    // No click: both ends start from near zero and stay quiet for 2 ms.
    std::size_t edge = static_cast<std::size_t>(0.002 * r.rate) * static_cast<std::size_t>(r.channels);
    EXPECT_LT(peak(s, 0, static_cast<std::size_t>(r.channels)), 0.01);
    EXPECT_LT(peak(s, s.size() - static_cast<std::size_t>(r.channels), s.size()), 0.01);
    EXPECT_LT(dbfs(peak(s, 0, edge)), -12.0);
    EXPECT_LT(dbfs(peak(s, s.size() - edge, s.size())), -12.0);

    // Sound all the way through: no second-long stretch (after the first
    // 100 ms) is near silence.
    std::size_t second = static_cast<std::size_t>(r.rate) * static_cast<std::size_t>(r.channels);
    std::size_t start = second / 10;
    if (s.size() >= start + second) {
        for (std::size_t at = start; at + second <= s.size(); at += second / 2)
            EXPECT_GT(dbfs(rms(s, at, at + second)), -45.0) << "the second from sample " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryClip, ClipSound, testing::ValuesIn(clips::kClipTable),
                         [](const testing::TestParamInfo<clips::ClipRow>& info) {
                             return "clip" + std::to_string(info.param.clip);
                         });

TEST(ClipSoundFormat, TheEightBitClipIsUnsignedAroundTheMiddle) {
    const clips::ClipRow& row = clips::kClipTable[43];
    ASSERT_EQ(row.clip, 44);
    const Rendered& r = rendered(row);
    double sum = 0;
    int below = 0, above = 0;
    for (std::uint8_t b : r.bytes) {
        sum += b;
        below += b < 118;
        above += b > 138;
    }
    EXPECT_NEAR(sum / static_cast<double>(r.bytes.size()), 128.0, 1.5);
    EXPECT_GT(below, 100);
    EXPECT_GT(above, 100);
    EXPECT_EQ(r.bytes.front(), 128);
    EXPECT_EQ(r.bytes.back(), 128);
}

TEST(ClipSoundRecipes, OneRecipePerClipUnderItsOwnCaption) {
    for (std::size_t i = 0; i < clips::kClipTable.size(); ++i) {
        EXPECT_EQ(clipgen::kClipRecipes[i].clip, clips::kClipTable[i].clip);
        EXPECT_STREQ(clipgen::kClipRecipes[i].caption, clips::kClipTable[i].buttons[0].caption);
    }
}

TEST(ClipSoundRepeats, TheSameBytesEveryTime) {
    // A synthesised clip and a spoken one, each rendered afresh twice.
    for (int clip : {44, 61}) {
        const clips::ClipRow& row = clips::kClipTable[static_cast<std::size_t>(clip - 1)];
        EXPECT_EQ(clipgen::render_samples(row), clipgen::render_samples(row)) << "clip " << clip;
    }
}

}  // namespace
