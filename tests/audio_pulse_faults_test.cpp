// The Pulse backend when a server that still answers will not play: its
// sink sleeps (suspended), it ends the stream (killed), or it has no sink at
// all (the only one unloaded). Nothing ends the process, no sound is cut for
// good, and each device's buffers still come back.
//
// Runs a private server of its own, since it unloads its sink:
// tests/support/pulse_server.sh, or tests/support/pipewire_server.sh in the build named
// <name>_pipewire.
#include "support/audio_test_voice.h"
#include "support/own_server.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using audio_test::pcm;
using audio_test::tone;
using audio_test::Voice;
using sound_check::MonitorRecorder;
using Clock = MonitorRecorder::Clock;

constexpr int kRate = MonitorRecorder::kRate;
const bool kOnPulseAudio = std::string(std::getenv("SFX_SERVER") ? std::getenv("SFX_SERVER") : "") == "pulseaudio";

// A pactl command on the test's server; true when it succeeded.
bool pactl(const std::string& arguments) {
    return std::system(("PULSE_SERVER=" + test::kOwnServer + " pactl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// The first line pactl prints for `arguments`, e.g. a sink input's index.
std::string pactl_first_word(const std::string& arguments) {
    std::string word;
    if (FILE* out = popen(("PULSE_SERVER=" + test::kOwnServer + " pactl " + arguments + " 2>/dev/null").c_str(), "r")) {
        char line[256];
        if (std::fgets(line, sizeof line, out))
            word = std::string(line).substr(0, std::string(line).find_first_of(" \t\n"));
        pclose(out);
    }
    return word;
}

// Ends sink input `index` on the server's side: PulseAudio through its
// command socket; PipeWire by destroying the node whose serial it is.
bool kill_sink_input(const std::string& index) {
    const std::string run = test::kOwnServerDir + "/run";
    if (kOnPulseAudio)
        return pactl("load-module module-cli-protocol-unix") &&
               std::system(("PULSE_RUNTIME_PATH=" + run + " pacmd kill-sink-input " + index + " >/dev/null").c_str()) ==
                   0;
    const std::string node = "XDG_RUNTIME_DIR=" + run +
                             " pw-cli ls Node | awk '/^[ \\t]*id /{id = $2} "
                             "$1 == \"object.serial\" && $3 == \"\\\"" +
                             index + "\\\"\" {sub(\",\", \"\", id); print id}'";
    return std::system(("XDG_RUNTIME_DIR=" + run + " pw-cli destroy \"$(" + node + ")\" >/dev/null").c_str()) == 0;
}

// Seconds of the recording in which a tone of `frequency` sounds, in 20 ms
// windows.
double seconds_of_tone(const std::vector<std::int16_t>& heard, double frequency) {
    const sound_check::Audio audio{heard};
    const std::size_t window = kRate / 50;
    std::size_t sounding = 0;
    for (std::size_t at = 0; at + window <= audio.frames(); at += window)
        if (sound_check::tone_amplitude(audio, kRate, frequency, at, window) > 0.05) ++sounding;
    return sounding * 0.02;
}

class PulseServerWillNotPlay : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::own_server("start");
        setenv("PULSE_SERVER", test::kOwnServer.c_str(), 1);
        audio::use_backend(audio::Backend::System);
    }
    static void TearDownTestSuite() { test::own_server("stop"); }

    void SetUp() override {
        ASSERT_EQ(audio::device_count(), 1u);
        recorder_.start();
        recording_ = true;
        std::this_thread::sleep_for(100ms);
    }
    void TearDown() override {
        if (recording_) recorder_.stop();
    }

    // A fresh voice is heard: the engine plays on after whatever came before.
    static void fresh_voice_is_heard(const MonitorRecorder& recorder) {
        ASSERT_EQ(audio::device_count(), 1u);
        const auto format = pcm(22050, 1, 16);
        Voice fresh(format, tone(format, 900, 0.5, 0.3));
        const auto start = Clock::now();
        ASSERT_EQ(fresh.open(), audio::Result::Ok);
        fresh.write_all();
        ASSERT_TRUE(fresh.wait_all());
        EXPECT_EQ(fresh.close(), audio::Result::Ok);
        std::this_thread::sleep_for(300ms);
        EXPECT_GT(seconds_of_tone(recorder.frames_between(start, Clock::now()), 900), 0.3);
    }

    MonitorRecorder recorder_;
    bool recording_ = false;
};

// Mid-sound the sink sleeps for the given time, then wakes: the sound goes
// on where it stopped, nothing of it lost, and its buffers wait meanwhile.
TEST_F(PulseServerWillNotPlay, ASuspendedSinkResumesTheSoundWhereItWas) {
    if (!kOnPulseAudio) {
        GTEST_SKIP() << "pipewire-pulse goes on taking a stream's data while its sink is suspended, says nothing, "
                        "and the stream is not heard again";
    }
    const auto format = pcm(22050, 1, 16);
    constexpr double kSeconds = 2.0;
    Voice voice(format, tone(format, 440, kSeconds, 0.3));
    const auto start = Clock::now();
    ASSERT_EQ(voice.open(), audio::Result::Ok);
    voice.write_all();
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(pactl("suspend-sink test 1"));
    std::this_thread::sleep_for(500ms);
    const bool suspended = audio::suspended(voice.device());
    const std::size_t back_while_asleep = voice.order().size();
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(voice.order().size(), back_while_asleep) << "buffers came back while the sink slept";
    ASSERT_TRUE(pactl("suspend-sink test 0"));
    ASSERT_TRUE(voice.wait_all());
    EXPECT_EQ(voice.order(), voice.all_in_order());
    EXPECT_FALSE(audio::suspended(voice.device()));
    EXPECT_EQ(voice.close(), audio::Result::Ok);
    std::this_thread::sleep_for(300ms);
    const double heard = seconds_of_tone(recorder_.frames_between(start, Clock::now()), 440);
    EXPECT_TRUE(suspended) << "the device does not say its sink sleeps";
    EXPECT_NEAR(heard, kSeconds, 0.15) << "the sound did not resume where it was";
}

// The server ends the stream under a sounding voice: the engine makes a new
// one and the voice plays on in it.
TEST_F(PulseServerWillNotPlay, AStreamKilledByTheServerIsMadeAgainAndPlaysOn) {
    const auto format = pcm(22050, 1, 16);
    Voice voice(format, tone(format, 440, 2.0, 0.3));
    ASSERT_EQ(voice.open(), audio::Result::Ok);
    voice.write_all();
    std::this_thread::sleep_for(500ms);
    const std::string input = pactl_first_word("list short sink-inputs");
    ASSERT_FALSE(input.empty());
    ASSERT_TRUE(kill_sink_input(input));
    const auto killed = Clock::now();
    std::this_thread::sleep_for(600ms);
    EXPECT_GT(seconds_of_tone(recorder_.frames_between(killed, Clock::now()), 440), 0.3)
        << "the voice does not play on after the kill";
    ASSERT_TRUE(voice.wait_all());
    EXPECT_EQ(voice.order(), voice.all_in_order());
    EXPECT_EQ(voice.close(), audio::Result::Ok);
    fresh_voice_is_heard(recorder_);
}

// The only sink goes (no module-always-sink here) under a sounding voice and
// while idle: buffers come back on time, and once a sink is loaded again a
// new voice is heard on it. Last in the suite: the sink it loads back is not
// the script's.
TEST_F(PulseServerWillNotPlay, TheOnlySinkUnloadedThenLoadedAgain) {
    // Its source goes with the sink.
    recorder_.stop();
    recording_ = false;
    const auto format = pcm(22050, 1, 16);
    Voice voice(format, tone(format, 440, 1.5, 0.3));
    ASSERT_EQ(voice.open(), audio::Result::Ok);
    const auto start = Clock::now();
    voice.write_all();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(pactl("unload-module module-null-sink"));
    ASSERT_TRUE(voice.wait_all());
    EXPECT_EQ(voice.order(), voice.all_in_order());
    EXPECT_GE(Clock::now() - start, 1.5s - 200ms) << "the buffers came back before their time";
    EXPECT_EQ(voice.close(), audio::Result::Ok);

    // Idle without a sink, and a voice written to nothing.
    std::this_thread::sleep_for(1500ms);
    Voice lost(format, tone(format, 660, 0.3, 0.3));
    ASSERT_EQ(audio::device_count(), 1u);
    ASSERT_EQ(lost.open(), audio::Result::Ok);
    lost.write_all();
    ASSERT_TRUE(lost.wait_all());
    EXPECT_EQ(lost.close(), audio::Result::Ok);

    ASSERT_TRUE(pactl("load-module module-null-sink sink_name=test rate=48000 channels=2"));
    pactl("set-default-sink test");
    MonitorRecorder recorder;
    recorder.start();
    std::this_thread::sleep_for(100ms);
    fresh_voice_is_heard(recorder);
    recorder.stop();
}

}  // namespace
