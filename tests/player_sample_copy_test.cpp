// Sample copies: whatever order copies of which sizes are made and freed in,
// and however the kept freed or warmed spare is handed on, every live copy
// holds its own samples and no two share memory.
#include "player/sample_copy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <thread>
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

constexpr std::uint32_t kSmall = 30'000, kLarge = 1'000'000, kLongest = 3'760'000;
// A spare serves copies of at least half its length: this one the 4 MB spare below.
constexpr std::uint32_t kMost = 2'000'000;

// What a step does to the spare besides its copy or free.
enum class Spare { Untouched, Warm, Prime };

// Each step makes a copy (length, fill) or frees the live copy at `index`;
// a Warm step warms the spare, a Prime step primes it for `length` bytes.
struct Step {
    std::uint32_t length;  // 0: free
    std::uint8_t fill_or_index;
    Spare spare = Spare::Untouched;
};

void run(std::span<const Step> steps) {
    std::vector<Copy> live;
    for (const Step& step : steps) {
        if (step.spare == Spare::Warm) {
            player::warm_spare();
        } else if (step.spare == Spare::Prime) {
            player::prime_spare(step.length);
        } else if (step.length == 0) {
            player::free_samples(live[step.fill_or_index].data, live[step.fill_or_index].length);
            live.erase(live.begin() + step.fill_or_index);
        } else {
            live.push_back(make(step.length, step.fill_or_index));
        }
        expect_own_samples(live);
    }
    for (const Copy& c : live) player::free_samples(c.data, c.length);
}

TEST(SampleCopy, LiveCopiesKeepTheirOwnSamplesThroughReuse) {
    const Step steps[] = {
        {kLongest, 1}, {kLarge, 2},  {0, 0},       {kMost, 3},  // the longest freed, a smaller one takes it
        {kSmall, 4},   {0, 1},       {0, 0},       {kLongest, 5},  // frees in both orders; the longest again
        {kLongest, 6}, {kLongest, 7}, {0, 1},      {0, 1},  // more than one copy can be kept
        {kSmall, 8},   {kLarge, 9},  {kLongest, 10},
    };
    run(steps);
}

// Warmed spares (AddressSanitizer's leg also sees one handed out still
// poisoned, or one replaced and never freed).
TEST(SampleCopy, WarmedSparesServeCopiesThatKeepTheirOwnSamples) {
    constexpr std::uint32_t kPrimed = 4'000'000;  // longer than any copy before
    constexpr Step warm{0, 0, Spare::Warm};
    const Step steps[] = {
        {kPrimed, 0, Spare::Prime}, {kPrimed, 1}, warm, {kPrimed, 2},  // primed, taken, warmed, taken
        warm,        warm,        {kLarge, 3},  // a second warm finds the spare; a copy under half its length leaves it
        {kMost, 7},  // a smaller copy of more than half takes it
        {0, 2},      warm,        {kPrimed, 4},  // freed, it is the spare, shorter than wanted: replaced
        {kSmall, 5}, {0, 0},      {0, 0},       warm, {kLongest, 6},  // two freed, one kept; warm finds it
    };
    run(steps);
}

// A feeder warms the spare while the GUI thread takes and frees copies: the
// warming touches no live copy (ThreadSanitizer's leg also sees a look at the
// spare outside its lock).
TEST(SampleCopy, CopiesKeepTheirOwnSamplesWhileAnotherThreadWarms) {
    player::prime_spare(kLongest);
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        while (!done) {
            player::warm_spare();
            std::this_thread::yield();
        }
    });
    for (std::uint8_t round = 1; round <= 8; ++round) {
        const std::vector<Copy> live{make(kLongest, round), make(kLarge, round + 100)};
        expect_own_samples(live);
        for (const Copy& c : live) player::free_samples(c.data, c.length);
    }
    done = true;
    feeder.join();
}

}  // namespace
