// The whole program when the sound server answers but will not play as
// asked: build/sfxboard on its own Xvfb and a server of the test's own.
// PULSE_SINK naming no sink, the only sink unloaded, the board's stream
// killed on the server's side, the sink suspended under a sounding clip.
// The program never ends, the next click is heard, and a clip the sink
// slept through goes on when it wakes.
#include "support/board_on_own_server.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

const bool kOnPulseAudio = std::string(std::getenv("SFX_SERVER") ? std::getenv("SFX_SERVER") : "") == "pulseaudio";

std::string text_of(const std::string& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A pactl command on the test's server; true when it succeeded.
bool pactl(const std::string& arguments) {
    return std::system(("PULSE_SERVER=" + test::kOwnServer + " pactl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

class BoardOnAHostileGraph : public test::BoardOnOwnServer {
protected:
    void SetUp() override { test::own_server("start"); }

    // The level of what the sink plays over the next `span`.
    double level_over(std::chrono::milliseconds span) {
        sound_check::MonitorRecorder recorder;
        recorder.start();
        const auto from = Clock::now();
        std::this_thread::sleep_for(span);
        const double level = test::loudest(recorder, from, Clock::now());
        recorder.stop();
        return level;
    }

    // The long clip sounds through a suspend of `asleep`, with a short
    // click during it: both wait, and the long one is heard again on waking.
    void sleeps_through(std::chrono::seconds asleep) {
        start_board();
        first_click(true);
        quick_click(main_, kLongClip);
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(pactl("suspend-sink test 1"));
        std::this_thread::sleep_for(asleep / 2);
        quick_click(main_, kShortClip);
        std::this_thread::sleep_for(asleep / 2);
        EXPECT_EQ(players(), 2) << "a clip ended while the sink slept";
        EXPECT_TRUE(still_runs());
        ASSERT_TRUE(pactl("suspend-sink test 0"));
        EXPECT_GT(level_over(1500ms), kHeard) << "the clip is not heard again after a " << asleep.count() << " s sleep";
        // The short click has sounded after the wake, and ended.
        EXPECT_TRUE(players_left(1, 5s)) << players() << " players";
        quick_click(main_, kStopButton);
        EXPECT_TRUE(players_end());
        ends_on_escape();
    }
};

// libpulse is told to play on a sink the server does not have: the board
// plays on the default one, and says once which sink it could not find
// (pipewire-pulse takes its default by itself, and nothing is said).
TEST_F(BoardOnAHostileGraph, PulseSinkNamingNoSinkPlaysOnTheDefault) {
    for (const std::string sink : {"nosuch", "", "test.monitor"}) {
        SCOPED_TRACE("PULSE_SINK=\"" + sink + "\"");
        Launch how;
        how.command = {"env", "PULSE_SINK=" + sink, SFX_BOARD_PROGRAM};
        how.err = test::kOwnServerDir + "/board.err";
        start_board(how);
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(still_runs()) << "the program ended after its welcome box";
        EXPECT_TRUE(heard(kShortClip)) << "the first click is not heard";
        EXPECT_TRUE(heard(kShortClip)) << "the second click is not heard";
        ASSERT_TRUE(still_runs());
        const std::string said = text_of(how.err);
        const std::size_t lines = count_of(said, "(PULSE_SINK)");
        if (kOnPulseAudio) {
            EXPECT_EQ(lines, 1u) << said;
        } else {
            EXPECT_LE(lines, 1u) << said;
        }
        if (lines > 0) {
            EXPECT_NE(said.find("\"" + sink + "\""), std::string::npos) << said;
        }
        ends_on_escape();
    }
}

// The only sink goes (no module-always-sink on the test's server) while a
// clip sounds, then while the board is idle; once a sink is there again the
// next click is heard.
TEST_F(BoardOnAHostileGraph, TheOnlySinkUnloadedWhilePlayingAndIdle) {
    start_board();
    first_click(true);
    quick_click(main_, kLongClip);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(pactl("unload-module module-null-sink"));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(still_runs()) << "the program ended with its sink";
    quick_click(main_, kStopButton);
    EXPECT_TRUE(players_end());
    quick_click(main_, kShortClip);
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(still_runs()) << "the program ended on a click with no sink";
    EXPECT_TRUE(players_end()) << "a click with no sink does not end";

    ASSERT_TRUE(pactl("load-module module-null-sink sink_name=test rate=48000 channels=2 norewinds=1"));
    pactl("set-default-sink test");
    // Ask until the board's stream is back on the new sink: it is tried
    // again every second.
    EXPECT_TRUE(test::eventually([&] { return heard(kShortClip); }, 10s)) << "no click heard on the new sink";
    ASSERT_TRUE(still_runs());
    ends_on_escape();
}

// The server ends the board's stream under a sounding clip: the board makes
// a new one, and the clip plays on in it.
TEST_F(BoardOnAHostileGraph, ItsStreamKilledOnTheServersSide) {
    if (!kOnPulseAudio)
        GTEST_SKIP() << "pipewire-pulse has no command to kill a stream (audio_pulse_faults_test destroys its node)";
    start_board();
    first_click(true);
    quick_click(main_, kLongClip);
    std::this_thread::sleep_for(500ms);
    const std::string input = test::shell_output("PULSE_SERVER=" + test::kOwnServer +
                                                 " pactl list short sink-inputs | awk 'NR == 1 {printf $1}'");
    ASSERT_FALSE(input.empty());
    ASSERT_TRUE(pactl("load-module module-cli-protocol-unix"));
    ASSERT_EQ(std::system(
                  ("PULSE_RUNTIME_PATH=" + test::kOwnServerDir + "/run pacmd kill-sink-input " + input + " >/dev/null")
                      .c_str()),
              0);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(still_runs()) << "the program ended with its stream";
    EXPECT_GT(level_over(1s), kHeard) << "the clip does not play on";
    EXPECT_EQ(players(), 1);
    quick_click(main_, kStopButton);
    EXPECT_TRUE(players_end());
    EXPECT_TRUE(heard(kShortClip));
    ends_on_escape();
}

// PipeWire's session manager dies under a sounding clip and is started
// again. Every link goes with it, and the private PipeWire's WirePlumber
// started again links nothing (a new paplay neither): the board keeps
// running and answering, and every clip ends, clicked before or after.
TEST_F(BoardOnAHostileGraph, WirePlumberKilledAndStartedAgain) {
    if (kOnPulseAudio) GTEST_SKIP() << "PulseAudio has no session manager";
    // A forgotten stream holds its voices for 10 s; then they end on time.
    constexpr auto kClipsEnd = 30s;
    start_board();
    first_click(true);
    quick_click(main_, kLongClip);
    std::this_thread::sleep_for(500ms);
    test::own_server("kill-wireplumber");
    quick_click(main_, kShortClip);
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(still_runs());
    EXPECT_LT(about_round_trip(), 3s) << "the window does not answer without WirePlumber";
    EXPECT_TRUE(players_left(1, kClipsEnd)) << "the short clip does not end without WirePlumber";

    test::own_server("start-wireplumber");
    quick_click(main_, kShortClip);
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(still_runs());
    EXPECT_LT(about_round_trip(), 3s) << "the window does not answer after WirePlumber's return";
    EXPECT_TRUE(players_left(1, kClipsEnd)) << "the short clip does not end after WirePlumber's return";
    quick_click(main_, kStopButton);
    EXPECT_TRUE(players_end()) << "the stop does not end the long clip";
    ends_on_escape();
}

// pipewire-pulse takes a stream's data while its sink is suspended and
// says nothing, so there is nothing to wait for: those legs are skipped.
TEST_F(BoardOnAHostileGraph, ASinkSuspendedForThreeSecondsMidClip) {
    if (!kOnPulseAudio) GTEST_SKIP() << "pipewire-pulse does not tell a stream its sink sleeps";
    sleeps_through(3s);
}

TEST_F(BoardOnAHostileGraph, ASinkSuspendedForThirtySecondsMidClip) {
    if (!kOnPulseAudio) GTEST_SKIP() << "pipewire-pulse does not tell a stream its sink sleeps";
    sleeps_through(30s);
}

}  // namespace
