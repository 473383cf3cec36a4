// A test fixture for the finished program under load and faults:
// build/sfxboard on an Xvfb of its own and on a sound server of the test's
// own (own_server.h), which the test may kill and start again. The program
// is watched from outside: every sounding clip has one feeder thread, so the
// thread count above the one after the first clip has ended is the number of
// players.
#pragma once

#include "board_under_x.h"
#include "own_server.h"
#include "monitor_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test {

class BoardOnOwnServer : public ::testing::Test, protected BoardOnX {
protected:
    using Clock = sound_check::MonitorRecorder::Clock;

    static constexpr const char* kShortClip = "按钮70";  // 0.7 s
    static constexpr const char* kLongClip = "按钮27";   // 85 s
    static constexpr const char* kStopButton = "按钮7";
    // Below this a recorded window counts as silence (about -50 dBFS).
    static constexpr double kSilence = 0.003;
    // A clip of the bank heard at all reaches this level.
    static constexpr double kHeard = 0.02;
    // Long enough for every feeder to end once stopped, or timed out.
    static constexpr auto kPlayersEnd = std::chrono::seconds(15);

    void TearDown() override {
        if (board_ > 0) kill(board_, SIGKILL), waitpid(board_, nullptr, 0);
        own_server("stop");
    }

    // How the program is started: build/sfxboard, or `command` that execs
    // it (as prlimit and env do, so that board_ is the program's own
    // process), on `server`, its standard error to the file `err`
    // (inherited when empty).
    struct Launch {
        std::vector<std::string> command = {SFX_BOARD_PROGRAM};
        std::string server = kOwnServer;
        std::string err;
    };
    void launch_board(const Launch& how) {
        ASSERT_FALSE(display().empty()) << "Xvfb did not start";
        setenv("PULSE_SERVER", how.server.c_str(), 1);
        board_ = spawn(how.command, display(), how.err);
    }
    // The program on the test's server (started or not), past its welcome
    // box: build/sfxboard, or `command` that execs it.
    void start_board(const std::vector<std::string>& command = {SFX_BOARD_PROGRAM}) {
        Launch how;
        how.command = command;
        start_board(how);
    }
    void start_board(const Launch& how) {
        launch_board(how);
        main_ = past_the_welcome_box();
        ASSERT_FALSE(main_.empty()) << "no main window behind the welcome box";
        threads_before_first_click_ = threads();
    }
    // The first click starts the audio engine's threads, which stay: the
    // count once that clip has ended is the one to come back to. With a
    // server the click is heard; without one its player has no device and
    // would wait for its time-out, so the stop button ends it.
    void first_click(bool heard) {
        std::optional<sound_check::MonitorRecorder> recorder;
        if (heard) recorder.emplace().start();
        const auto clicked = Clock::now();
        quick_click(main_, kShortClip);
        if (!heard) quick_click(main_, kStopButton);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        if (heard) {
            EXPECT_GT(loudest(*recorder, clicked, Clock::now()), kHeard) << "the first click is heard";
            recorder->stop();
        }
        threads_at_start_ = threads();
    }
    // Whether a click on `button`, on a server just started, is heard.
    bool heard(const char* button) {
        sound_check::MonitorRecorder recorder;
        recorder.start();
        const auto clicked = Clock::now();
        quick_click(main_, button);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const bool loud = loudest(recorder, clicked, Clock::now()) > kHeard;
        recorder.stop();
        return loud;
    }

    int threads() const { return thread_count(board_); }
    // Sounding clips: each has one feeder thread above the start count.
    int players() const { return threads() - threads_at_start_; }
    // Waits up to `limit` until `n` players are left.
    bool players_left(int n, std::chrono::milliseconds limit = kPlayersEnd) const {
        const auto end = Clock::now() + limit;
        while (players() > n && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return players() == n;
    }
    bool players_end() const { return players_left(0); }
    bool still_runs() const { return waitpid(board_, nullptr, WNOHANG) == 0; }
    // How long the About box took to come and go; an hour when it did not.
    Clock::duration about_round_trip() {
        const auto before = Clock::now();
        return about_box_comes_and_goes(main_) ? Clock::now() - before : std::chrono::hours(1);
    }
    // Esc ends the program with exit code 0.
    void ends_on_escape() {
        const std::optional<int> code = escape(main_, board_, std::chrono::seconds(20));
        board_ = -1;
        ASSERT_TRUE(code) << "Esc does not end the program";
        EXPECT_EQ(*code, 0);
    }

    pid_t board_ = -1;
    std::string main_;
    int threads_before_first_click_ = 0;
    int threads_at_start_ = 0;
};

}  // namespace test
