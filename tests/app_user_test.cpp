// The finished program driven as a user would: build/sfxboard on a bare X
// server (Xvfb) against the private sound server, with xdotool's pointer and
// keys. The welcome box greets, Return closes it, a clip button is heard,
// 按钮7 silences it (and the MIDI synthesiser is nowhere in its memory),
// 按钮9 shows the About box, Esc ends the program with exit code 0.
#include "support/board_under_x.h"
#include "support/monitor_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using sound_check::MonitorRecorder;

namespace {

class UserDrivesTheBoard : public ::testing::Test, protected test::BoardOnX {
protected:
    double loudest(MonitorRecorder::Clock::time_point t0, MonitorRecorder::Clock::time_point t1) const {
        return test::loudest(recorder_, t0, t1);
    }

    MonitorRecorder recorder_;
};

TEST_F(UserDrivesTheBoard, WelcomeClipStopAboutEsc) {
    ASSERT_FALSE(display().empty()) << "Xvfb did not start";
    recorder_.start();
    const pid_t board = test::spawn({SFX_BOARD_PROGRAM}, display());

    const std::string welcome = window_titled("提示");
    ASSERT_FALSE(welcome.empty()) << "no welcome box";
    focus(welcome);
    xdotool("key Return");
    const std::string main = window_titled("Vemmora音频简易音效助手 V1.2");
    ASSERT_FALSE(main.empty());
    EXPECT_TRUE(closes("提示")) << "Return closes the welcome box";

    // 公鸡舞曲 plays for 85 s: long enough to be cut off by the stop button.
    const auto clicked = MonitorRecorder::Clock::now();
    click(main, "按钮27");
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(loudest(clicked, clicked + 1500ms), 0.05) << "the clip is heard";
    const auto stopped = MonitorRecorder::Clock::now();
    EXPECT_GT(loudest(stopped - 300ms, stopped), 0.05) << "and still sounds when 按钮7 is clicked";
    click(main, "按钮7");
    std::this_thread::sleep_for(800ms);
    EXPECT_LT(loudest(stopped + 300ms, stopped + 800ms), 0.002) << "按钮7 silences it";
    // The MIDI synthesiser is loaded only for a MIDI sound, which the board
    // never plays.
    EXPECT_EQ(test::shell_output("grep -c libfluidsynth /proc/" + std::to_string(board) + "/maps"), "0")
        << "the board maps FluidSynth";

    click(main, "按钮9");
    const std::string about = window_titled("关于软件");
    ASSERT_FALSE(about.empty()) << "no About box";
    focus(about);
    xdotool("key Return");
    EXPECT_TRUE(closes("关于软件")) << "Return closes the About box";

    // After a box closes, focus is on the root window until given back.
    focus(main);
    xdotool("key Escape");
    const std::optional<int> code = test::wait_for_exit(board, 20s);
    if (!code) kill(board, SIGKILL), waitpid(board, nullptr, 0);
    ASSERT_TRUE(code) << "Esc does not end the program";
    EXPECT_EQ(*code, 0);
    recorder_.stop();
}

}  // namespace
