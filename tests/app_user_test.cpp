// The finished program driven as a user would: build/sfxboard on a bare X
// server (Xvfb) against the private sound server, with xdotool's pointer and
// keys. The welcome box greets, Return closes it, a clip button is heard,
// 按钮7 silences it, 按钮9 shows the About box, Esc ends the program with
// exit code 0.
//
// With no window manager, keys reach a window only after `windowfocus
// --sync`, and xdotool's synthetic `key --window` is ignored by Qt; pointer
// positions are given in the window's own client area.
#include "board/main_window.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using sound_check::Audio;
using sound_check::MonitorRecorder;

namespace {

// Starts `argv` as a child; `display` becomes its DISPLAY when set.
pid_t spawn(const std::vector<std::string>& argv, const std::string& display = "") {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits up to `limit` for `pid` to end: its exit status, or nothing.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

// A bare X server on a free display, for the test's whole run.
class XServer {
public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        const ssize_t n = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (n > 0) display_ = ":" + std::string(number, static_cast<std::size_t>(n - (number[n - 1] == '\n')));
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

class UserDrivesTheBoard : public ::testing::Test {
protected:
    // Runs xdotool with `arguments`: its output, trimmed; empty on failure.
    std::string xdotool(const std::string& arguments) const {
        const std::string command = "DISPLAY=" + x_.display() + " timeout 20 xdotool " + arguments + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    // The first visible window titled `title` (UTF-8), waiting for it.
    std::string window_titled(const std::string& title) const {
        const std::string found = xdotool("search --sync --onlyvisible --name '^" + title + "$'");
        return found.substr(0, found.find('\n'));
    }
    // Whether no visible window is titled `title` within a few seconds.
    bool closes(const std::string& title) const {
        for (int i = 0; i < 100; ++i) {
            if (xdotool("search --onlyvisible --name '^" + title + "$'").empty()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    void focus(const std::string& window) const { xdotool("windowfocus --sync " + window); }
    // A click at the centre of control `name`, as the window system delivers it.
    void click(const std::string& window, const char* name) const {
        const gui::WindowDescription description = board::main_window({});
        const auto find = [&](auto matches) {
            return *std::find_if(description.controls.begin(), description.controls.end(), matches);
        };
        const gui::Control control = find([&](const gui::Control& c) { return c.name == name; });
        int x = control.left + control.width / 2, y = control.top + control.height / 2;
        for (std::uint32_t parent = control.parent; parent != board::kMainWindow;) {
            const gui::Control p = find([&](const gui::Control& c) { return c.id == parent; });
            x += p.left;
            y += p.top;
            parent = p.parent;
        }
        xdotool("mousemove --sync --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    // The loudest 20 ms window of what the sink played from t0 to t1.
    double loudest(MonitorRecorder::Clock::time_point t0, MonitorRecorder::Clock::time_point t1) const {
        const std::vector<std::int16_t> heard = recorder_.frames_between(t0, t1);
        const std::vector<double> levels = sound_check::rms_per_window(Audio{heard, 2}, MonitorRecorder::kRate / 50);
        return levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
    }

    XServer x_;
    MonitorRecorder recorder_;
};

TEST_F(UserDrivesTheBoard, WelcomeClipStopAboutEsc) {
    ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
    recorder_.start();
    const pid_t board = spawn({SFX_BOARD_PROGRAM}, x_.display());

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

    click(main, "按钮9");
    const std::string about = window_titled("关于软件");
    ASSERT_FALSE(about.empty()) << "no About box";
    focus(about);
    xdotool("key Return");
    EXPECT_TRUE(closes("关于软件")) << "Return closes the About box";

    // After a box closes, focus is on the root window until given back.
    focus(main);
    xdotool("key Escape");
    const std::optional<int> code = wait_for_exit(board, 20s);
    if (!code) kill(board, SIGKILL), waitpid(board, nullptr, 0);
    ASSERT_TRUE(code) << "Esc does not end the program";
    EXPECT_EQ(*code, 0);
    recorder_.stop();
}

}  // namespace
