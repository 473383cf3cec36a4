// Driving build/sfxboard as a user would: the program on a bare X server
// (Xvfb) of the test's own, clicked and keyed with xdotool, and watched from
// outside through /proc. Shared by the tests that run the finished program.
//
// With no window manager, keys reach a window only after `windowfocus
// --sync`, and xdotool's synthetic `key --window` is ignored by Qt; pointer
// positions are given in the window's own client area.
#pragma once

#include "board/window_description.h"
#include "clips/clip_table.h"
#include "monitor_recorder.h"
#include "signal_check.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test {

// Starts `argv` as a child; `display` becomes its DISPLAY when set, and its
// standard error goes to the file `err` when that is set.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& display = "", const std::string& err = "") {
    const pid_t pid = fork();
    if (pid == 0) {
        // The window's title reaches X in the locale's encoding: UTF-8, as
        // the tests search for it, whatever locale the test was started in.
        setenv("LC_ALL", "C.UTF-8", 1);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        if (!err.empty() && !std::freopen(err.c_str(), "w", stderr)) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits up to `limit` for `pid` to end: its exit status, or nothing.
inline std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// Runs `command` in the shell: its standard output, trimmed at the end.
inline std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Threads of process `pid` now: one per entry of /proc/<pid>/task.
inline int thread_count(pid_t pid) {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    if (error) return 0;
    return static_cast<int>(std::distance(tasks, std::filesystem::directory_iterator{}));
}

// A "kB" line of /proc/<pid>/status, e.g. "VmRSS" (resident now) or "VmHWM"
// (resident at its peak); 0 when the process is gone.
inline long status_kb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return 0;
}

// The loudest 20 ms window of what the sink played from t0 to t1.
inline double loudest(const sound_check::MonitorRecorder& recorder, sound_check::MonitorRecorder::Clock::time_point t0,
                      sound_check::MonitorRecorder::Clock::time_point t1) {
    const std::vector<std::int16_t> heard = recorder.frames_between(t0, t1);
    const std::vector<double> levels =
        sound_check::rms_per_window(sound_check::Audio{heard, 2}, sound_check::MonitorRecorder::kRate / 50);
    return levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
}

// The clip buttons (按钮<n>) whose clip plays at least `shortest` and at
// most `longest` seconds, in clip-table order.
inline std::vector<std::string> clip_buttons_lasting(double shortest, double longest) {
    std::vector<std::string> names;
    for (const clips::ClipRow& row : clips::kClipTable) {
        const double bytes_per_second = row.samples_per_sec * row.channels * row.bits_per_sample / 8.0;
        const double seconds = row.data_size / bytes_per_second;
        if (seconds < shortest || seconds > longest) continue;
        for (const clips::ClipButton& b : row.buttons)
            if (b.button != 0) names.push_back("按钮" + std::to_string(b.button));
    }
    return names;
}

// A bare X server of the test's own for its whole run (tests/support/x_server.sh:
// a display no other X server on the machine answers on). When it does not
// start, the script has said why on standard error, in Xvfb's own words.
class XServer {
public:
    XServer() {
        char dir[] = "/tmp/sfx-xserver.XXXXXX";
        if (!mkdtemp(dir)) return;
        dir_ = dir;
        display_ = shell_output("'" SFX_TESTS_DIR "/support/x_server.sh' start '" + dir_ + "'");
    }
    ~XServer() {
        if (dir_.empty()) return;
        shell_output("'" SFX_TESTS_DIR "/support/x_server.sh' stop '" + dir_ + "'");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }

private:
    std::string dir_;
    std::string display_;
};

inline const std::string kWelcomeTitle = "提示";
inline const std::string kMainTitle = "Vemmora音频简易音效助手 V1.2";
inline const std::string kAboutTitle = "关于软件";

// The user's hands on the board: xdotool on the X server of its own.
class BoardOnX {
public:
    BoardOnX() {
        // A kept xdotool that has ended must not end the test with SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
    }
    ~BoardOnX() {
        if (hands_) pclose(hands_);
    }
    BoardOnX(const BoardOnX&) = delete;
    BoardOnX& operator=(const BoardOnX&) = delete;

    const std::string& display() const { return x_.display(); }

    // Runs xdotool with `arguments`: its output, trimmed; empty on failure.
    std::string xdotool(const std::string& arguments) const {
        return shell_output("DISPLAY=" + x_.display() + " timeout 20 xdotool " + arguments + " 2>/dev/null");
    }
    // The first visible window titled `title` (UTF-8), waiting for it. When
    // none comes, standard error says where the test looked and what it saw.
    std::string window_titled(const std::string& title) const {
        // A window that goes away in the middle of a search (a dialog as it
        // closes) ends that search with BadWindow, so it is tried again.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string found;
        while ((found = xdotool("search --sync --onlyvisible --name '^" + title + "$'")).empty() &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (found.empty())
            std::fprintf(stderr, "no visible window titled \"%s\" on display %s; visible there: %s\n", title.c_str(),
                         x_.display().c_str(), visible_windows().c_str());
        return found.substr(0, found.find('\n'));
    }
    // Every visible window of the display, as "id (title)", comma separated.
    std::string visible_windows() const {
        std::string listed;
        std::istringstream ids(xdotool("search --onlyvisible --name ''"));
        for (std::string id; std::getline(ids, id);)
            listed += (listed.empty() ? "" : ", ") + id + " (" + xdotool("getwindowname " + id) + ")";
        return listed.empty() ? "none" : listed;
    }
    // Whether no visible window is titled `title` within a few seconds.
    bool closes(const std::string& title) const {
        for (int i = 0; i < 100; ++i) {
            if (xdotool("search --onlyvisible --name '^" + title + "$'").empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void focus(const std::string& window) const { xdotool("windowfocus --sync " + window); }
    // A click at the centre of control `name`, as the window system delivers it.
    void click(const std::string& window, const std::string& name) const {
        xdotool("mousemove --sync --window " + window + " " + centre_of(name) + " click 1");
    }
    // The same click as fast as a hurried user: through one xdotool kept
    // running for the test, which reads its commands from a pipe (a new
    // xdotool takes 35 ms to start, and --sync and click's default delay
    // 100 ms more). It returns before the click is made; the X server still
    // handles the move before the button.
    void quick_click(const std::string& window, const std::string& name) {
        if (!hands_) hands_ = popen(("DISPLAY=" + x_.display() + " xdotool - 2>/dev/null").c_str(), "w");
        if (!hands_) return;
        std::fprintf(hands_, "mousemove --window %s %s click --delay 0 1\n", window.c_str(), centre_of(name).c_str());
        std::fflush(hands_);
    }
    // Return closes the welcome box the program greets with: the main
    // window, or empty when either window did not come.
    std::string past_the_welcome_box() const {
        const std::string welcome = window_titled(kWelcomeTitle);
        if (welcome.empty()) return "";
        // A box mapped a moment ago may not take the focus yet: try again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            focus(welcome);
            xdotool("key Return");
            if (closes(kWelcomeTitle)) return window_titled(kMainTitle);
        }
        return "";
    }
    // Whether the window answers: 按钮9 brings the About box and Return
    // closes it again.
    bool about_box_comes_and_goes(const std::string& main) {
        quick_click(main, "按钮9");
        const std::string about = window_titled(kAboutTitle);
        if (about.empty()) return false;
        focus(about);
        xdotool("key Return");
        return closes(kAboutTitle);
    }
    // Esc on the main window: the program's exit code, or nothing when it
    // has not ended within `limit` (it is killed then).
    std::optional<int> escape(const std::string& main, pid_t board, std::chrono::milliseconds limit) const {
        // After a box closes, focus is on the root window until given back.
        focus(main);
        xdotool("key Escape");
        const std::optional<int> code = wait_for_exit(board, limit);
        if (!code) kill(board, SIGKILL), waitpid(board, nullptr, 0);
        return code;
    }

private:
    // "x y" of the centre of control `name`, in the main window's client area.
    static std::string centre_of(const std::string& name) {
        const gui::WindowDescription description = board::window_description({});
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
        return std::to_string(x) + " " + std::to_string(y);
    }

    XServer x_;
    FILE* hands_ = nullptr;  // the kept xdotool, once the first quick click opened it
};

}  // namespace test
