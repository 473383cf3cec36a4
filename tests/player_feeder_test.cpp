// The wave player's feeder cycle on the fake output, where the test decides
// when each buffer comes back.
#include "audio/fake_output.h"
#include "player/commands.h"
#include "player/host.h"
#include "support/eventually.h"
#include "support/player_on_fake.h"
#include "support/riff_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test::Bytes;

// Bytes in one device write as the tests expect it: 15360 bytes are 3840 frames of 16-bit stereo,
// about 0.35 s at 11025 Hz. The write counts below are worked out from this number and the ring
// size, so they hold only while the feeder cuts its sounds the same way.
constexpr std::size_t kBuffer = 15360;
// 307200 bytes, about 7 s of the test sound: the most the feeder has queued at one time. A longer
// sound needs a buffer to come back before it can go on.
constexpr std::size_t kRing = 20 * kBuffer;

// Buffers are handed back by the test, so anything that happens at all
// happens within milliseconds.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    // The qualified name matters: a plain eventually() here would call this function again without
    // end.
    return test::eventually(condition, limit);
}

// Shared ground for the feeder tests. Each starts sounds, waits for a write count, hands buffers
// back with complete() and then waits for released(). The feeder runs on its own thread, so its
// progress is mostly polled for; a bare check stands where the result must already hold. host_ can
// be replaced by tests that need other settings.
class Feeder : public test::PlayerOnFake {
protected:
    // Plays `samples` as a 16-bit stereo WAV held in a byte set.
    int play(const Bytes& samples, std::optional<std::int32_t> loop = std::nullopt) {
        return play_sound(test::wav(test::pcm(2, 11025, 16), samples), loop);
    }
    // Null when no device or more than one is open, so tests with several players read
    // open_devices() themselves.
    audio::Device* only_device() {
        auto devices = audio::fake::open_devices();
        return devices.size() == 1 ? devices[0] : nullptr;
    }
    // Counts every write since the device was opened, buffers already handed back included: after
    // 20 writes and one refill it is 21, while the queue still holds 20.
    std::size_t writes(audio::Device* d) { return audio::fake::state(d).writes; }
    // Both halves are needed: a player without a device is still listed while no device is open.
    bool released() { return host_->players_listed() == 0 && audio::fake::open_devices().empty(); }
};

TEST_F(Feeder, ShortSoundIsOneBufferAndEndsWhenItComesBack) {
    // Exactly one buffer, the edge where a feeder that goes on to an empty second buffer would
    // show two writes.
    const Bytes samples = test::pattern(kBuffer);
    ASSERT_EQ(play(samples), 1);
    audio::Device* d = only_device();
    ASSERT_TRUE(d);
    ASSERT_TRUE(eventually([&] { return writes(d) == 1; }));
    std::this_thread::sleep_for(20ms);  // nothing more may be written
    EXPECT_EQ(writes(d), 1u);
    EXPECT_EQ(audio::fake::state(d).written, samples);
    // All samples are written but the buffer is still out, so the sound counts as playing.
    EXPECT_EQ(host_->players_listed(), 1u);

    audio::fake::complete(d, 1);
    EXPECT_TRUE(eventually([&] { return released(); }));
}

// The sound must not wait for the new feeder thread to get a core, which on
// a busy machine takes milliseconds.
TEST_F(Feeder, FirstBufferIsQueuedBeforeThePlayCommandReturns) {
    const Bytes samples = test::pattern(3 * kBuffer);
    ASSERT_EQ(play(samples), 1);
    audio::Device* d = only_device();
    ASSERT_TRUE(d);
    // Checked without waiting, since the write must have happened by the time play() returned. It
    // is "at least one" because the feeder may already have added more; for the same reason only
    // the first 15360 bytes are compared next.
    ASSERT_GE(writes(d), 1u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + kBuffer, audio::fake::state(d).written.begin()));
    ASSERT_TRUE(eventually([&] { return writes(d) == 3; }));
    EXPECT_EQ(audio::fake::state(d).written, samples);
    // complete() gives the number of buffers it handed back, so this drains the device until
    // nothing is queued.
    while (audio::fake::complete(d, 20) > 0) {
    }
    EXPECT_TRUE(eventually([&] { return released(); }));
}

TEST_F(Feeder, FullRingIsQueuedAtOnceAndEndsWhenAllTwentyAreBack) {
    // Exactly 20 buffers: the ring fills completely and nothing is left over for a refill.
    const Bytes samples = test::pattern(kRing);
    ASSERT_EQ(play(samples), 1);
    audio::Device* d = only_device();
    ASSERT_TRUE(eventually([&] { return audio::fake::state(d).queued == 20; }));
    EXPECT_EQ(audio::fake::state(d).written, samples);

    // With 19 of 20 back, one buffer is still sounding. The player must neither end early nor
    // write into the free buffers, as the sound has no more samples.
    audio::fake::complete(d, 19);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(host_->players_listed(), 1u);
    EXPECT_EQ(writes(d), 20u);
    audio::fake::complete(d, 1);
    EXPECT_TRUE(eventually([&] { return released(); }));
}

TEST_F(Feeder, LongerSoundRefillsEachBufferThatComesBack) {
    // 323560 bytes make 22 writes: 20 to fill the ring, a 21st full one and a 22nd of 1000 bytes.
    const Bytes samples = test::pattern(kRing + kBuffer + 1000);
    ASSERT_EQ(play(samples), 1);
    audio::Device* d = only_device();
    ASSERT_TRUE(eventually([&] { return writes(d) == 20; }));
    // One buffer at a time, so each new write can only be the answer to the one just returned.
    audio::fake::complete(d, 1);
    ASSERT_TRUE(eventually([&] { return writes(d) == 21; }));
    audio::fake::complete(d, 1);
    ASSERT_TRUE(eventually([&] { return writes(d) == 22; }));
    EXPECT_EQ(audio::fake::state(d).written, samples);  // in order, the last buffer 1000 bytes
    while (audio::fake::complete(d, 20) > 0) {
    }
    EXPECT_TRUE(eventually([&] { return released(); }));
}

TEST_F(Feeder, LoopRestartsFromTheFirstSampleOnlyAfterTheWholeRingIsBack) {
    // 20360 bytes, so one pass is two writes, of 15360 and 5000 bytes.
    const Bytes samples = test::pattern(kBuffer + 5000);
    ASSERT_EQ(play(samples, 1), 1);
    audio::Device* d = only_device();
    ASSERT_TRUE(eventually([&] { return writes(d) == 2; }));
    audio::fake::complete(d, 1);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(writes(d), 2u) << "the second pass must wait for the last buffer of the first";
    audio::fake::complete(d, 1);
    ASSERT_TRUE(eventually([&] { return writes(d) == 4; }));
    // Two passes make four writes and 40720 bytes. The short buffer stays short at the seam; it is
    // not topped up from the start of the sound.
    Bytes twice = samples;
    twice.insert(twice.end(), samples.begin(), samples.end());
    EXPECT_EQ(audio::fake::state(d).written, twice);

    player::stop();
    EXPECT_TRUE(eventually([&] { return released(); }));
}

TEST_F(Feeder, StopRightAfterPlayPausesResetsAndReleases) {
    // 60 buffers' worth, none of which the test hands back, so only the stop can end this player.
    ASSERT_EQ(play(test::pattern(3 * kRing)), 1);
    player::stop();
    EXPECT_TRUE(eventually([&] { return released(); }));
    EXPECT_EQ(audio::fake::opened_total(), 1u);
    EXPECT_EQ(audio::fake::closed_total(), 1u);
}

TEST_F(Feeder, StopSilencesEveryPlayer) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(play(test::pattern(kRing * 2)), 1);
    auto devices = audio::fake::open_devices();
    ASSERT_EQ(devices.size(), 3u);
    // Waiting for full rings means the stop meets three feeders that each have 20 buffers out.
    for (audio::Device* d : devices) ASSERT_TRUE(eventually([&] { return writes(d) == 20; }));
    EXPECT_EQ(host_->players_listed(), 3u);

    player::stop();
    EXPECT_TRUE(eventually([&] { return released(); }));
    EXPECT_EQ(audio::fake::closed_total(), 3u);
}

TEST_F(Feeder, StopWithNothingPlayingDoesNothing) {
    player::stop();
    EXPECT_EQ(host_->players_listed(), 0u);
    ASSERT_EQ(play(test::pattern(100)), 1);  // and the player still works after it
    audio::Device* d = only_device();
    ASSERT_TRUE(eventually([&] { return writes(d) == 1; }));
    audio::fake::complete(d, 1);
    EXPECT_TRUE(eventually([&] { return released(); }));
}

TEST_F(Feeder, SameSoundTwiceGivesTwoPlayersThatEndOnTheirOwn) {
    ASSERT_EQ(play(test::pattern(1000)), 1);
    // Plays the very block the first call used, so two players run from one byte set.
    ASSERT_EQ(player::play(player::ByteSet{sets_.back()}), 1);
    auto devices = audio::fake::open_devices();
    ASSERT_EQ(devices.size(), 2u);
    for (audio::Device* d : devices) ASSERT_TRUE(eventually([&] { return writes(d) == 1; }));
    // The second device finishes first, which shows that neither player waits for the other.
    audio::fake::complete(devices[1], 1);
    ASSERT_TRUE(eventually([&] { return audio::fake::open_devices().size() == 1; }));
    EXPECT_EQ(audio::fake::open_devices()[0], devices[0]);
    EXPECT_EQ(host_->players_listed(), 1u);
    audio::fake::complete(devices[0], 1);
    EXPECT_TRUE(eventually([&] { return released(); }));
}

TEST_F(Feeder, WithoutADeviceIsAcceptedAndReleasedAtTheNextStop) {
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"no device", [] { audio::fake::set_device_count(0); }},
        {"format refused", [] { audio::fake::refuse_formats(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        audio::fake::restart();
        c.arrange();
        // A missing or unwilling device is no refusal: the command still gives 1 and the player
        // stays listed, silent.
        ASSERT_EQ(play(test::pattern(kRing * 2)), 1);
        EXPECT_EQ(audio::fake::open_devices().size(), 0u);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(host_->players_listed(), 1u);
        player::stop();
        EXPECT_TRUE(eventually([&] { return host_->players_listed() == 0; }));
    }
}

TEST_F(Feeder, WithoutADeviceIsReleasedAfterTheTimeOut) {
    constexpr auto kTimeout = 300ms;  // the program's is 8,888 ms
    // The old host has to go first. Assignment alone would build the new one while the old one
    // still lived.
    host_.reset();
    host_ = std::make_unique<player::Host>(player::HostSettings{.feeder_timeout = kTimeout});
    audio::fake::set_device_count(0);
    // Taken before the play, so the measured time cannot come out shorter than the feeder's own
    // wait.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(play(test::pattern(1000)), 1);
    ASSERT_TRUE(eventually([&] { return host_->players_listed() == 0; }, 20 * kTimeout));
    // Released by the time-out, not by anything sooner.
    EXPECT_GE(std::chrono::steady_clock::now() - start, kTimeout);
}

// An output that sleeps keeps the buffers for as long as it sleeps: the
// feeder waits past its time-out and plays on when they come back.
TEST_F(Feeder, WaitsPastTheTimeOutWhileTheOutputSleeps) {
    constexpr auto kTimeout = 100ms;
    host_.reset();
    host_ = std::make_unique<player::Host>(player::HostSettings{.feeder_timeout = kTimeout});
    audio::fake::suspend(true);
    // 21 buffers: 20 fill the ring, and the last is left over to prove that the feeder goes on
    // after the sleep.
    ASSERT_EQ(play(test::pattern(kRing + kBuffer)), 1);
    audio::Device* d = only_device();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(eventually([&] { return writes(d) == 20; }));
    // One second, ten time-outs in a row with no buffer coming back.
    std::this_thread::sleep_for(10 * kTimeout);
    ASSERT_EQ(only_device(), d) << "the player ended while the output slept";
    // The output wakes by handing a buffer back; only then does it stop
    // counting as asleep, so the feeder's own short time-out cannot end the
    // player between the two.
    EXPECT_EQ(audio::fake::complete(d, 1), 1u);
    EXPECT_TRUE(eventually([&] { return writes(d) == 21; })) << "the feeder does not play on";
    audio::fake::suspend(false);
    // The 20 still out are 19 from the first filling and the 21st write.
    audio::fake::complete(d, 20);
    EXPECT_TRUE(eventually([&] { return released(); }));
}

TEST_F(Feeder, VoicesOfAnUnchangingSoundShareOneCopyUntilTheLastEnds) {
    const Bytes samples = test::pattern(kRing + kBuffer);
    const Bytes clip_block = test::byte_set(test::wav(test::pcm(2, 11025, 16), samples));
    host_.reset();
    host_ = std::make_unique<player::Host>(player::HostSettings{.unchanging_sounds = clip_block});
    ASSERT_EQ(player::play(player::ByteSet{clip_block}), 1);
    ASSERT_EQ(player::play(player::ByteSet{clip_block}), 1);
    // Two voices but one copy, because the block played lies in the host's unchanging sounds.
    EXPECT_EQ(host_->sample_copies().copies_held(), 1u);
    const auto devices = audio::fake::open_devices();
    ASSERT_EQ(devices.size(), 2u);

    // Each voice plays the whole sound; the second goes on from the shared
    // copy after the first has ended and let go of it.
    for (std::size_t voice = 0; voice < 2; ++voice) {
        audio::Device* d = devices[voice];
        ASSERT_TRUE(eventually([&] { return writes(d) == 20; }));
        audio::fake::complete(d, 1);
        ASSERT_TRUE(eventually([&] { return writes(d) == 21; }));
        EXPECT_EQ(audio::fake::state(d).written, samples);
        while (audio::fake::complete(d, 20) > 0) {
        }
        // Expected devices, and copies on the next line, are 1 after the first voice and 0 after
        // the second.
        ASSERT_TRUE(eventually([&] { return audio::fake::open_devices().size() == 1 - voice; })) << "released";
        EXPECT_EQ(host_->sample_copies().copies_held(), 1 - voice);
    }
    EXPECT_TRUE(eventually([&] { return released(); }));
}

TEST_F(Feeder, PlaysAfterTheShutdownStopAreRefused) {
    ASSERT_EQ(play(test::pattern(kRing * 2)), 1);
    host_->shutdown_stop();
    // No waiting here: shutdown_stop() returns only when the players are gone.
    EXPECT_EQ(host_->players_listed(), 0u);
    EXPECT_EQ(play(test::pattern(1000)), 0);
    EXPECT_EQ(player::play(player::ByteSet{sets_.front()}), 0) << "nor again after it";
    player::stop();
    // Still the one device of the first sound, so the refused plays opened none.
    EXPECT_EQ(audio::fake::opened_total(), 1u);
    EXPECT_EQ(host_->players_listed(), 0u);
}

TEST_F(Feeder, ShutdownStopWaitsForEveryFeeder) {
    for (int i = 0; i < 4; ++i) ASSERT_EQ(play(test::pattern(kRing * 2)), 1);
    ASSERT_EQ(play(test::pattern(1000)), 1);
    // Relies on open_devices() listing devices in the order they were opened, which puts the short
    // sound last.
    audio::Device* last = audio::fake::open_devices().back();
    ASSERT_TRUE(eventually([&] { return writes(last) == 1; }));
    audio::fake::complete(last, 1);  // one ends on its own before the stop
    host_->shutdown_stop();
    EXPECT_EQ(host_->players_listed(), 0u);
    EXPECT_EQ(audio::fake::open_devices().size(), 0u);
    // Four stopped and one that ended by itself: each device is closed once, whichever way its
    // player went.
    EXPECT_EQ(audio::fake::closed_total(), 5u);
}

// A plain TEST, because the fixture would bring a host with it; the fake output is therefore set
// up by hand.
TEST(FeederWithoutHost, PlayIsRefused) {
    audio::use_backend(audio::Backend::Fake);
    audio::fake::restart();
    const Bytes set = test::byte_set(test::wav(test::pcm(2, 11025, 16), test::pattern(100)));
    EXPECT_EQ(player::play(player::ByteSet{set}), 0);
    // The refusal comes before any device is opened.
    EXPECT_EQ(audio::fake::opened_total(), 0u);
}

}  // namespace
