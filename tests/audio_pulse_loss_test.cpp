// The Pulse backend when the sound server goes away under open devices and
// comes back: buffers keep coming back as if played, no later than their
// playing time, reset still returns everything at once, and once the server
// is back a newly opened device is heard.
//
// Runs a private server of its own, since it kills it: tests/support/pulse_server.sh,
// or tests/support/pipewire_server.sh in the build named <name>_pipewire.
#include "support/audio_test_voice.h"
#include "support/own_server.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using audio_test::pcm;
using audio_test::tone;
using audio_test::Voice;
using Clock = std::chrono::steady_clock;

TEST(PulseServerLoss, DevicesKeepTimeWithoutTheServerAndANewOneSoundsAfterItsReturn) {
    test::own_server("start");
    setenv("PULSE_SERVER", test::kOwnServer.c_str(), 1);
    audio::use_backend(audio::Backend::System);
    ASSERT_EQ(audio::device_count(), 1u);

    const auto format = pcm(22050, 1, 16);
    Voice playing(format, tone(format, 440, 1.5, 0.3));
    Voice to_reset(format, tone(format, 660, 1.5, 0.3));
    ASSERT_EQ(playing.open(), audio::Result::Ok);
    ASSERT_EQ(to_reset.open(), audio::Result::Ok);
    const auto start = Clock::now();
    playing.write_all();
    to_reset.write_all();
    std::this_thread::sleep_for(300ms);
    test::own_server("stop");

    ASSERT_EQ(to_reset.reset(), audio::Result::Ok);
    for (const auto& header : to_reset.headers())
        EXPECT_EQ(header.flags & (audio::kDone | audio::kInQueue), audio::kDone);
    ASSERT_TRUE(to_reset.wait_all());
    EXPECT_EQ(to_reset.order(), to_reset.all_in_order());
    EXPECT_EQ(to_reset.close(), audio::Result::Ok);

    // Back in order, and not before the sound would have ended: only the
    // part the server had already taken (a stream buffer) may come early.
    ASSERT_TRUE(playing.wait_all());
    EXPECT_EQ(playing.order(), playing.all_in_order());
    EXPECT_GE(playing.last_return() - start, 1.5s - 100ms);

    // Written to a device without a server, buffers still come back.
    playing.write_again();
    ASSERT_TRUE(playing.wait_all());
    EXPECT_EQ(playing.order(), playing.all_in_order());
    EXPECT_EQ(playing.close(), audio::Result::Ok);

    test::own_server("start");
    ASSERT_EQ(audio::device_count(), 1u);
    sound_check::MonitorRecorder recorder;
    recorder.start();
    std::this_thread::sleep_for(100ms);
    const auto back = Clock::now();
    Voice fresh(format, tone(format, 900, 0.5, 0.3));
    ASSERT_EQ(fresh.open(), audio::Result::Ok);
    fresh.write_all();
    ASSERT_TRUE(fresh.wait_all());
    EXPECT_EQ(fresh.close(), audio::Result::Ok);
    std::this_thread::sleep_for(150ms);
    const auto heard = recorder.frames_between(back, Clock::now());
    recorder.stop();
    const sound_check::Audio audio{heard};
    EXPECT_GT(sound_check::tone_amplitude(audio, sound_check::MonitorRecorder::kRate, 900, 0, audio.frames()), 0.1);

    test::own_server("stop");
}

}  // namespace
