// Sample copies: whatever order copies are taken and released in, every held
// copy holds its samples; voices of the same unchanging bytes hold one copy
// and no other two share memory; the spare serves the first long copies, is
// made again, and never grows past the longest length it was made for.
#include "player/sample_copies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

namespace {

using player::SampleCopies;
using player::SampleCopy;

constexpr std::uint32_t kSmall = 30'000, kLarge = 1'000'000, kLongest = 3'760'000;
// A spare serves copies of at least half its length: this one the longest's.
constexpr std::uint32_t kMost = 2'000'000;

// Where samples come from: three clips in an unchanging area like the clip
// bank, and bytes elsewhere.
class Sources {
public:
    Sources() : bank_(kLongest + kLarge + kSmall) {
        clips_ = {fill(0, kLongest, 1), fill(kLongest, kLarge, 2), fill(kLongest + kLarge, kSmall, 3)};
    }
    std::span<const std::uint8_t> bank() const { return bank_; }
    std::span<const std::uint8_t> clip(int i) const { return clips_[static_cast<std::size_t>(i)]; }

private:
    std::span<const std::uint8_t> fill(std::size_t at, std::size_t length, std::uint8_t value) {
        std::memset(bank_.data() + at, value, length);
        return std::span<const std::uint8_t>(bank_).subspan(at, length);
    }
    std::vector<std::uint8_t> bank_;
    std::vector<std::span<const std::uint8_t>> clips_;
};

struct Held {
    const SampleCopy* copy;
    std::span<const std::uint8_t> source;
};

// Every held copy holds what it copied; two copies share memory only when
// they are the same copy of the same source.
void expect_own_samples(const std::vector<Held>& held) {
    for (const Held& h : held) {
        ASSERT_NE(h.copy, nullptr);
        ASSERT_EQ(h.copy->length, h.source.size());
        EXPECT_EQ(std::memcmp(h.copy->bytes, h.source.data(), h.source.size()), 0) << h.source.size() << " bytes";
        for (const Held& other : held) {
            if (&other == &h || other.copy == h.copy) continue;
            EXPECT_TRUE(h.copy->bytes + h.copy->length <= other.copy->bytes ||
                        other.copy->bytes + other.copy->length <= h.copy->bytes)
                << "two copies overlap";
        }
    }
}

TEST(SampleCopies, VoicesOfTheSameUnchangingBytesHoldOneCopyWhileAnyHoldsIt) {
    const Sources sources;
    SampleCopies copies(sources.bank(), kLongest);
    std::vector<std::uint8_t> elsewhere(kLarge, 9);

    const SampleCopy* first = copies.take(sources.clip(0).data(), kLongest);
    const SampleCopy* second = copies.take(sources.clip(0).data(), kLongest);
    const SampleCopy* shorter = copies.take(sources.clip(0).data(), kLarge);  // the same start, another length
    const SampleCopy* other = copies.take(sources.clip(1).data(), kLarge);
    const SampleCopy* outside = copies.take(elsewhere.data(), kLarge);
    EXPECT_EQ(first, second) << "a second voice of a sounding clip takes its copy";
    EXPECT_NE(first, shorter);
    EXPECT_EQ(copies.copies_held(), 4u);
    expect_own_samples({{first, sources.clip(0)},
                        {shorter, sources.clip(0).first(kLarge)},
                        {other, sources.clip(1)},
                        {outside, elsewhere}});

    // Bytes elsewhere may change between clicks: each click copies them.
    elsewhere.assign(kLarge, 10);
    const SampleCopy* outside_again = copies.take(elsewhere.data(), kLarge);
    EXPECT_NE(outside_again, outside);
    EXPECT_EQ(outside_again->bytes[0], 10);

    copies.release(first);
    const SampleCopy* third = copies.take(sources.clip(0).data(), kLongest);
    EXPECT_EQ(third, second) << "the copy lives while a voice holds it";
    copies.release(second);
    copies.release(third);
    EXPECT_EQ(copies.copies_held(), 4u) << "the last voice let go of the longest clip's copy";
    for (const SampleCopy* c : {shorter, other, outside, outside_again}) copies.release(c);
    EXPECT_EQ(copies.copies_held(), 0u);

    const SampleCopy* after = copies.take(sources.clip(0).data(), kLongest);
    expect_own_samples({{after, sources.clip(0)}});
    copies.release(after);
}

// A sequence of takes, releases and spares made again, in an order a board
// could run them in, each copy checked after every step (AddressSanitizer's
// leg also sees a spare handed out still poisoned, or one replaced and
// never freed).
TEST(SampleCopies, TheSpareServesLongCopiesAndNeverGrowsPastTheLongest) {
    const Sources sources;
    SampleCopies copies(sources.bank(), kLongest);
    EXPECT_EQ(copies.spare_capacity(), kLongest) << "made with the copies";
    const std::vector<std::uint8_t> most(kMost, 4), large(kLarge, 5), huge(2 * kLongest, 6);
    std::vector<Held> held;
    const auto take = [&](std::span<const std::uint8_t> source) {
        held.push_back({copies.take(source.data(), static_cast<std::uint32_t>(source.size())), source});
        expect_own_samples(held);
    };
    const auto release = [&](std::size_t i) {
        copies.release(held[i].copy);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        expect_own_samples(held);
    };

    take(sources.clip(0));
    EXPECT_EQ(copies.spare_capacity(), 0u) << "the first long click takes the spare";
    copies.make_spare();
    EXPECT_EQ(copies.spare_capacity(), kLongest);
    copies.make_spare();  // the spare is there: nothing to do
    take(large);
    EXPECT_EQ(copies.spare_capacity(), kLongest) << "a copy under half the spare's length leaves it";
    take(most);
    EXPECT_EQ(copies.spare_capacity(), 0u) << "one of more than half takes it";
    release(2);
    EXPECT_EQ(copies.spare_capacity(), kLongest) << "its block, the spare's, is kept again";
    take(huge);
    release(2);
    EXPECT_EQ(copies.spare_capacity(), kLongest) << "a copy longer than the longest is never kept";
    release(0);
    release(0);
    EXPECT_EQ(copies.copies_held(), 0u);
    EXPECT_EQ(copies.spare_capacity(), kLongest);

    SampleCopies without_spare(sources.bank(), 0);
    EXPECT_EQ(without_spare.spare_capacity(), 0u);
    without_spare.release(without_spare.take(huge.data(), 2 * kLongest));
    without_spare.release(without_spare.take(sources.clip(0).data(), kLongest));
    EXPECT_EQ(without_spare.spare_capacity(), 0u) << "nothing is kept without a longest length";
}

// Feeders release copies and make the spare again while the GUI thread
// takes shared and own copies (ThreadSanitizer's leg also sees a copy's
// holders or the spare touched outside the lock).
TEST(SampleCopies, CopiesKeepTheirSamplesWhileFeedersReleaseAndMakeSpares) {
    const Sources sources;
    SampleCopies copies(sources.bank(), kLongest);
    const std::vector<std::uint8_t> elsewhere(kLongest, 7);
    std::atomic<bool> done{false};
    std::vector<std::thread> feeders;
    for (int i = 0; i < 2; ++i)
        feeders.emplace_back([&] {
            while (!done) {
                copies.make_spare();
                std::this_thread::yield();
            }
        });
    for (int round = 0; round < 8; ++round) {
        std::vector<Held> held;
        for (int voice = 0; voice < 3; ++voice) {
            for (int clip = 0; clip < 3; ++clip) {
                const auto source = sources.clip(clip);
                held.push_back({copies.take(source.data(), static_cast<std::uint32_t>(source.size())), source});
            }
        }
        held.push_back({copies.take(elsewhere.data(), kLongest), elsewhere});
        expect_own_samples(held);
        std::vector<std::thread> releasers;
        for (const Held& h : held) releasers.emplace_back([&copies, copy = h.copy] { copies.release(copy); });
        for (std::thread& t : releasers) t.join();
        EXPECT_EQ(copies.copies_held(), 0u);
    }
    done = true;
    for (std::thread& t : feeders) t.join();
}

}  // namespace
