// The whole program when its sound server fails: build/sfxboard on its own
// Xvfb and a server of the test's own, which is killed under sounding clips
// or not there at all when the program starts. The window keeps answering,
// clicks are taken (silently), every feeder ends by itself, and once a server
// is there again the next click is heard, without restarting the program.
//
// A clip that was sounding when the server went away ends about when it
// would have ended with the server there (the audio engine hands its
// buffers back in real time); a clip clicked with no server has no device
// and ends at the player's time-out, 8,888 ms after its last wake-up.
#include "support/board_on_own_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The player's time-out for a buffer that never comes back.
constexpr auto kFeederTimeout = 8888ms;
// The About box comes and goes in well under this on a loaded machine; a GUI
// thread waiting on a server that is gone would take longer.
constexpr auto kAnswers = 3s;

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using BoardLosesItsServer = test::BoardOnOwnServer;

TEST_F(BoardLosesItsServer, KilledWhileClipsSoundThenStartedAgain) {
    test::own_server("start");
    start_board();
    first_click(true);

    // Clips of 2 to 8 s, and one of 85 s that only the stop button ends.
    const std::vector<std::string> clips = test::clip_buttons_lasting(2, 8);
    const std::vector<std::string> sounding(clips.begin(), clips.begin() + 5);
    for (const std::string& b : sounding) quick_click(main_, b);
    quick_click(main_, kLongClip);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(players(), 6);

    test::own_server("stop");
    const auto killed = Clock::now();
    const auto answer_while_gone = about_round_trip();
    EXPECT_LT(answer_while_gone, kAnswers) << "the window does not answer without its server";
    // Taken without a server; nothing is heard, and they end by time-out.
    for (int i = 0; i < 3; ++i) quick_click(main_, clips[5]);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(players(), 9);

    // Every feeder but the long clip's ends by itself: the five at their
    // clips' ends, the three at the time-out.
    EXPECT_TRUE(players_left(1, kFeederTimeout + 10s)) << players() << " players left";
    const auto feeders_ended = Clock::now();
    quick_click(main_, kStopButton);
    EXPECT_TRUE(players_end()) << "the stop button ends the long clip without a server";

    test::own_server("start");
    EXPECT_TRUE(heard(kShortClip)) << "the next click after the server's return is heard";
    EXPECT_TRUE(players_end());
    // Made again as the program's own, so the server can put it back on the
    // sink the user chose.
    const std::string inputs = test::shell_output("pactl list sink-inputs 2>/dev/null");
    EXPECT_NE(inputs.find("application.id = \"sfxboard\""), std::string::npos) << inputs;
    EXPECT_EQ(threads(), threads_at_start_) << "threads back where they started";
    std::printf(
        "server killed: About box %.0f ms without the server; feeders ended %.1f s after the kill; "
        "threads %d, after the first click %d, at the end %d\n",
        ms(answer_while_gone), std::chrono::duration<double>(feeders_ended - killed).count(),
        threads_before_first_click_, threads_at_start_, threads());
    ends_on_escape();
}

TEST_F(BoardLosesItsServer, NoServerAtStartThenOneAppears) {
    test::own_server("stop");
    start_board();
    first_click(false);

    const std::vector<std::string> clips = test::clip_buttons_lasting(2, 3);
    for (const std::string& b : clips) quick_click(main_, b);
    std::this_thread::sleep_for(300ms);
    const int taken = players();
    EXPECT_EQ(taken, static_cast<int>(clips.size())) << "clicks are taken without a server";
    const auto answer = about_round_trip();
    EXPECT_LT(answer, kAnswers) << "the window does not answer without a server";
    quick_click(main_, kStopButton);
    EXPECT_TRUE(players_end()) << "the stop button ends players that have no device";

    test::own_server("start");
    EXPECT_TRUE(heard(kShortClip)) << "the next click after a server appears is heard";
    EXPECT_TRUE(players_end());

    // Gone again: clips clicked now would wait for their time-out, but Esc
    // ends the program at once, since its shutdown stops them.
    test::own_server("stop");
    for (int i = 0; i < 3; ++i) quick_click(main_, kLongClip);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(players(), 3);
    const auto escaped = Clock::now();
    ends_on_escape();
    const auto exit_took = Clock::now() - escaped;
    EXPECT_LT(exit_took, kFeederTimeout) << "the program waits for a feeder's time-out at the end";
    std::printf("no server at start: %d clicks taken, About box %.0f ms, exit with 3 players waiting %.0f ms\n", taken,
                ms(answer), ms(exit_took));
}

}  // namespace
