// Sample copies: whatever order copies of which sizes are made and freed in,
// and however the kept freed copy is handed on, every live copy holds its own
// samples and no two share memory.
#include "player/sample_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Copy {
    std::uint8_t* data;
    std::uint32_t length;
    std::uint8_t fill;
};

// Samples of `length` bytes, all `fill`.
Copy make(std::uint32_t length, std::uint8_t fill) {
    const std::vector<std::uint8_t> samples(length, fill);
    return {player::copy_samples(samples.data(), length), length, fill};
}

void expect_own_samples(const std::vector<Copy>& live) {
    for (const Copy& c : live) {
        ASSERT_NE(c.data, nullptr);
        const std::vector<std::uint8_t> expected(c.length, c.fill);
        EXPECT_EQ(std::memcmp(c.data, expected.data(), c.length), 0) << c.length << " bytes of " << int(c.fill);
        for (const Copy& other : live) {
            if (&other == &c) continue;
            EXPECT_TRUE(c.data + c.length <= other.data || other.data + other.length <= c.data) << "copies overlap";
        }
    }
}

TEST(SampleCopy, LiveCopiesKeepTheirOwnSamplesThroughReuse) {
    constexpr std::uint32_t kSmall = 30'000, kLarge = 1'000'000, kLongest = 3'760'000;
    // Each step makes a copy (length, fill) or frees the live copy at `index`.
    struct Step {
        std::uint32_t length;  // 0: free
        std::uint8_t fill_or_index;
    };
    const Step steps[] = {
        {kLongest, 1}, {kLarge, 2},  {0, 0},       {kLarge, 3},  // the longest freed, a smaller one takes it
        {kSmall, 4},   {0, 1},       {0, 0},       {kLongest, 5},  // frees in both orders; the longest again
        {kLongest, 6}, {kLongest, 7}, {0, 1},      {0, 1},  // more than one copy can be kept
        {kSmall, 8},   {kLarge, 9},  {kLongest, 10},
    };
    std::vector<Copy> live;
    for (const Step& step : steps) {
        if (step.length == 0) {
            player::free_samples(live[step.fill_or_index].data, live[step.fill_or_index].length);
            live.erase(live.begin() + step.fill_or_index);
        } else {
            live.push_back(make(step.length, step.fill_or_index));
        }
        expect_own_samples(live);
    }
    for (const Copy& c : live) player::free_samples(c.data, c.length);
}

}  // namespace
