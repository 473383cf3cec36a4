// The sound server goes away while clips sound, and comes back: no feeder
// hangs, the play command never blocks, and the next clip after the return
// is heard without restarting anything.
//
// Runs a private server of its own, since it kills it: tests/support/pulse_server.sh,
// or tests/support/pipewire_server.sh in the build named <name>_pipewire.
#include "audio/output.h"
#include "player/commands.h"
#include "player/host.h"
#include "support/eventually.h"
#include "support/riff_builder.h"
#include "support/own_server.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> clip(double frequency, double seconds) {
    return test::byte_set(sound_check::wav_file(11025, 2, sound_check::tone(frequency, seconds, 11025, 2, 0.2)));
}

// Every play command below must come back at once, server or not.
int play_quickly(const std::vector<std::uint8_t>& set) {
    const auto before = Clock::now();
    const int result = player::play(player::ByteSet{set});
    EXPECT_LT(Clock::now() - before, 2s) << "the play command blocked";
    return result;
}

TEST(ServerLoss, FeedersEndAndTheNextClipAfterTheReturnIsHeard) {
    test::own_server("start");
    setenv("PULSE_SERVER", test::kOwnServer.c_str(), 1);
    audio::use_backend(audio::Backend::System);
    ASSERT_EQ(audio::device_count(), 1u);
    player::Host host;

    const auto short_clip = clip(600, 1.5);
    const auto long_clip = clip(400, 30);
    ASSERT_EQ(play_quickly(short_clip), 1);
    ASSERT_EQ(play_quickly(long_clip), 1);
    std::this_thread::sleep_for(300ms);
    test::own_server("stop");

    // The short clip's buffers keep coming back in real time: it ends about
    // when it would have ended with the server there.
    EXPECT_TRUE(test::eventually([&] { return host.players_listed() == 1; }, 10s));
    EXPECT_EQ(play_quickly(short_clip), 1) << "accepted, silently, without a server";
    player::stop();
    EXPECT_TRUE(test::eventually([&] { return host.players_listed() == 0; }, 3s));

    test::own_server("start");
    sound_check::MonitorRecorder recorder;
    recorder.start();
    std::this_thread::sleep_for(100ms);
    const auto start = Clock::now();
    ASSERT_EQ(play_quickly(clip(900, 0.5)), 1);
    std::this_thread::sleep_for(600ms);
    const auto heard = recorder.frames_between(start, Clock::now());
    sound_check::Audio a{heard};
    EXPECT_GT(sound_check::tone_amplitude(a, sound_check::MonitorRecorder::kRate, 900, 0, a.frames()), 0.05);
    recorder.stop();

    host.shutdown_stop();
    test::own_server("stop");
}

}  // namespace
