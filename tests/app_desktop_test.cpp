// The board on real desktops, where a window manager or a compositor decides
// what is on top and who has the keys: build/sfxboard under a stacking
// window manager (openbox on the test's Xvfb), natively on a headless weston,
// and through the XWayland of a weston that runs on the test's Xvfb. Heard on the test server and reached
// over a session bus of the test's own. A leg whose window manager,
// compositor or Qt plugin is not installed is skipped, saying which.
//
// The board's stream is in the server's list while the welcome box is open:
// the sound output connects before the box, so the user can move it first.
#include "support/board_under_x.h"
#include "support/eventually.h"
#include "support/session_bus.h"
#include "support/sink_inputs.h"
#include "support/monitor_recorder.h"

#include <gtest/gtest.h>

#include <QLibraryInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = sound_check::MonitorRecorder::Clock;

constexpr double kHeard = 0.02;
const std::string kOwnApp = SFX_APP_ID;

// Whether `program` is on PATH.
bool installed(const std::string& program) {
    return !test::shell_output("command -v " + program + " 2>/dev/null").empty();
}

// Qt's Wayland platform plugin, as this Qt loads it.
bool qt_wayland_installed() {
    const std::filesystem::path platforms = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms";
    return std::filesystem::exists(platforms / "libqwayland-generic.so");
}

std::string text_of(const std::string& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Starts `argv` with `environment` applied, in a process group of its own
// (so that its children go with it), its output and standard error to the
// file `log`: its process id.
pid_t start(const std::vector<std::string>& argv, test::Environment environment, const std::string& log) {
    environment.emplace_back("LANG", "C.UTF-8");
    const std::vector<std::string> variables = test::environment_with(environment);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& v : variables) envp.push_back(const_cast<char*>(v.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) _exit(127);
        dup2(out, 1);
        dup2(out, 2);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Ends the process group `pid` started, if it still runs.
void end(pid_t& pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    if (!test::wait_for_exit(pid, 10s)) kill(-pid, SIGKILL), waitpid(pid, nullptr, 0);
    pid = -1;
}

// --- X windows as window managers see them, read with xprop and xwininfo.
using Window = unsigned long;

std::string on_display(const std::string& display, const std::string& command) {
    return test::shell_output("DISPLAY=" + display + " timeout 20 " + command + " 2>/dev/null");
}

// The windows in `text` ("0x400006, 0x40000d" or decimal ids), in order.
std::vector<Window> windows_in(const std::string& text) {
    std::vector<Window> found;
    const std::regex id("0x[0-9a-fA-F]+|\\b[0-9]+\\b");
    for (std::sregex_iterator i(text.begin(), text.end(), id), e; i != e; ++i)
        found.push_back(std::stoul(i->str(), nullptr, 0));
    return found;
}

// A property of `window` ("-root" for the root window) as xprop prints its
// value, after the '=' or the '#'; empty when not set.
std::string property(const std::string& display, const std::string& window, const std::string& name) {
    const std::string line =
        on_display(display, "xprop " + (window == "-root" ? window : "-id " + window) + " " + name);
    const std::size_t value = line.find_first_of("=#");
    return value == std::string::npos ? "" : line.substr(value + 1);
}

// The window on the root that holds `window` (its frame, under a window
// manager); `window` itself when it is the root's own child.
Window top_level_of(const std::string& display, Window window) {
    const std::regex parent("Parent window id: (0x[0-9a-fA-F]+)");
    const std::regex root("Root window id: (0x[0-9a-fA-F]+)");
    for (int depth = 0; depth < 8; ++depth) {
        const std::string tree = on_display(display, "xwininfo -tree -id " + std::to_string(window));
        std::smatch up, top;
        if (!std::regex_search(tree, up, parent) || !std::regex_search(tree, top, root) || up[1] == top[1])
            return window;
        window = std::stoul(up[1], nullptr, 0);
    }
    return window;
}

// Whether `upper` is stacked above `lower`, as the X server keeps its
// windows (xwininfo lists the root's children from the top).
bool stacked_above(const std::string& display, Window upper, Window lower) {
    const std::vector<Window> from_top =
        windows_in(on_display(display, "xwininfo -root -children | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p'"));
    const auto at = [&](Window w) { return std::find(from_top.begin(), from_top.end(), top_level_of(display, w)); };
    return at(upper) < at(lower) && at(lower) != from_top.end();
}

bool offers_maximise(const std::string& display, Window window) {
    return property(display, std::to_string(window), "_NET_WM_ALLOWED_ACTIONS").find("MAXIMIZE") != std::string::npos;
}

// --- A stacking window manager on the test's Xvfb.
class StackingWindowManager : public ::testing::Test, protected test::BoardOnX {
protected:
    void SetUp() override {
        if (!installed("openbox")) GTEST_SKIP() << "openbox is not installed (./test installs it)";
        ASSERT_FALSE(display().empty()) << "Xvfb did not start";
        ASSERT_FALSE(bus_.address().empty()) << "the session bus did not start";
        manager_ = start({"openbox", "--sm-disable"}, {{"DISPLAY", display()}}, bus_.dir() + "/openbox.log");
        ASSERT_TRUE(
            test::eventually([&] { return !property(display(), "-root", "_NET_SUPPORTING_WM_CHECK").empty(); }, 20s))
            << "openbox does not manage the display:\n"
            << text_of(bus_.dir() + "/openbox.log");
    }
    void TearDown() override {
        end(board_);
        end(manager_);
    }

    Window window(const std::string& title) const {
        const std::vector<Window> found = windows_in(window_titled(title));
        return found.empty() ? 0 : found.front();
    }
    Window focused() const {
        const std::vector<Window> found = windows_in(xdotool("getwindowfocus"));
        return found.empty() ? 0 : found.front();
    }
    // The box `title` is on top of the stacking list, owned by the main
    // window, modal, active and has the keys; neither offers to maximise.
    void expect_on_top_with_the_focus(const std::string& title, Window main) const {
        SCOPED_TRACE(title);
        const Window box = window(title);
        ASSERT_NE(box, 0u) << "no box " << title;
        EXPECT_TRUE(test::eventually(
            [&] {
                const std::vector<Window> stacking =
                    windows_in(property(display(), "-root", "_NET_CLIENT_LIST_STACKING"));
                return !stacking.empty() && stacking.back() == box;
            },
            10s))
            << "not on top: _NET_CLIENT_LIST_STACKING " << property(display(), "-root", "_NET_CLIENT_LIST_STACKING");
        EXPECT_EQ(windows_in(property(display(), std::to_string(box), "WM_TRANSIENT_FOR")), std::vector<Window>{main});
        EXPECT_NE(property(display(), std::to_string(box), "_NET_WM_STATE").find("_NET_WM_STATE_MODAL"),
                  std::string::npos);
        EXPECT_TRUE(test::eventually([&] { return focused() == box; }, 10s))
            << "the keys go to " << focused() << ", not the box " << box;
        EXPECT_EQ(windows_in(property(display(), "-root", "_NET_ACTIVE_WINDOW")), std::vector<Window>{box});
        EXPECT_FALSE(offers_maximise(display(), box));
        EXPECT_FALSE(offers_maximise(display(), main));
    }
    // Return closes the box `title`, and the main window has the keys again.
    void return_closes(const std::string& title, Window main) const {
        xdotool("key Return");
        EXPECT_TRUE(closes(title)) << "Return did not close " << title;
        EXPECT_TRUE(test::eventually([&] { return focused() == main; }, 10s))
            << "the keys go to " << focused() << ", not the main window " << main;
    }

    test::SessionBus bus_;
    pid_t manager_ = -1;
    pid_t board_ = -1;
};

TEST_F(StackingWindowManager, BoxesComeUpAboveTheBoardWithTheFocus) {
    board_ = start({SFX_BOARD_PROGRAM}, {{"DISPLAY", display()}, {"DBUS_SESSION_BUS_ADDRESS", bus_.address()}},
                   bus_.dir() + "/board.err");
    const Window main = window(test::kMainTitle);
    ASSERT_NE(main, 0u) << "no main window";
    expect_on_top_with_the_focus(test::kWelcomeTitle, main);
    EXPECT_TRUE(test::eventually([] { return test::sink_input_of(kOwnApp).has_value(); }, 10s))
        << "no stream of the board's while the welcome box is open";
    return_closes(test::kWelcomeTitle, main);

    click(std::to_string(main), "按钮9");
    expect_on_top_with_the_focus(test::kAboutTitle, main);
    return_closes(test::kAboutTitle, main);

    // No windowfocus: the window manager gave the keys back.
    xdotool("key Escape");
    const std::optional<int> code = test::wait_for_exit(board_, 20s);
    ASSERT_TRUE(code) << "Esc does not end the board";
    board_ = -1;
    EXPECT_EQ(*code, 0);
}

// --- A headless weston with a runtime folder of its own.
class Weston : public ::testing::Test {
protected:
    void SetUp() override {
        if (!installed("weston")) GTEST_SKIP() << "weston is not installed (./test installs it)";
        ASSERT_FALSE(bus_.address().empty()) << "the session bus did not start";
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
        char pattern[] = "/tmp/sfx-weston-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        socket_ = "sfx-weston-" + std::to_string(getpid());
    }
    void TearDown() override {
        end(board_);
        end(weston_);
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // Starts weston, with its XWayland when asked, and waits for its socket:
    // headless, or on the X server `x_display` as a window whose keyboard
    // and pointer are its seat's.
    void start_weston(bool xwayland, const std::string& x_display = "") {
        std::vector<std::string> command{"weston", "--socket=" + socket_};
        if (x_display.empty())
            command.push_back("--backend=headless-backend.so");
        else
            command.insert(command.end(), {"--backend=x11-backend.so", "--use-pixman", "--width=1024", "--height=768"});
        if (xwayland) command.push_back("--xwayland");
        const std::optional<std::string> on_x = x_display.empty() ? std::nullopt : std::optional(x_display);
        weston_ =
            start(command, {{"XDG_RUNTIME_DIR", dir_}, {"WAYLAND_DISPLAY", std::nullopt}, {"DISPLAY", on_x}}, log());
        struct stat status {};
        ASSERT_TRUE(test::eventually([&] { return stat((dir_ + "/" + socket_).c_str(), &status) == 0; }, 20s))
            << "weston did not start:\n"
            << text_of(log());
    }
    // The X display weston's XWayland listens on, once it does; empty if it
    // did not within 20 s.
    std::string xwayland_display() const {
        std::string display;
        const std::regex listening("xserver listening on display (:[0-9]+)");
        test::eventually(
            [&] {
                std::smatch found;
                const std::string said = text_of(log());
                if (!std::regex_search(said, found, listening)) return false;
                display = found[1];
                return true;
            },
            20s);
        return display;
    }
    std::string log() const { return dir_ + "/weston.log"; }
    std::string board_err() const { return dir_ + "/board.err"; }

    // The board with `environment`, on the test's server and bus.
    void start_board(const test::Environment& environment) {
        board_ = start({SFX_BOARD_PROGRAM}, environment, board_err());
    }

    test::SessionBus bus_;
    std::string dir_, socket_;
    pid_t weston_ = -1;
    pid_t board_ = -1;
};

// What the board asked of the compositor for each xdg_toplevel, read from
// WAYLAND_DEBUG's lines: title, app id and parent.
struct Toplevel {
    std::string title, app_id, parent;
};
std::map<std::string, Toplevel> toplevels_in(const std::string& protocol) {
    std::map<std::string, Toplevel> toplevels;
    const std::regex request(R"(-> (xdg_toplevel@\d+)\.(set_title|set_app_id|set_parent)\((.*)\))");
    std::istringstream lines(protocol);
    for (std::string line; std::getline(lines, line);) {
        std::smatch found;
        if (!std::regex_search(line, found, request)) continue;
        std::string value = found[3];
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        Toplevel& toplevel = toplevels[found[1]];
        (found[2] == "set_title"    ? toplevel.title
         : found[2] == "set_app_id" ? toplevel.app_id
                                    : toplevel.parent) = value;
    }
    return toplevels;
}

// Natively: no input device on a headless weston, so the welcome box stays
// open for the whole test; the bus's requests are done all the same.
TEST_F(Weston, TheBoardRunsNativelyAndSounds) {
    if (!qt_wayland_installed()) GTEST_SKIP() << "Qt's Wayland plugin (qt6-wayland) is not installed";
    start_weston(false);
    if (HasFatalFailure()) return;
    start_board({{"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", socket_},
                 {"XDG_RUNTIME_DIR", dir_},
                 {"QT_QPA_PLATFORM", "wayland"},
                 {"WAYLAND_DEBUG", "1"}});

    const auto titled = [&](const std::string& title) {
        for (const auto& [id, toplevel] : toplevels_in(text_of(board_err())))
            if (toplevel.title == title) return std::optional<std::pair<std::string, Toplevel>>({id, toplevel});
        return std::optional<std::pair<std::string, Toplevel>>();
    };
    ASSERT_TRUE(test::eventually([&] { return titled(test::kWelcomeTitle).has_value(); }, 20s))
        << "no welcome box:\n"
        << text_of(board_err()).substr(0, 4000);
    const auto main = titled(test::kMainTitle);
    const auto welcome = titled(test::kWelcomeTitle);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->second.app_id, kOwnApp);
    EXPECT_EQ(main->second.parent, "");
    EXPECT_EQ(welcome->second.app_id, kOwnApp);
    EXPECT_EQ(welcome->second.parent, main->first) << "the welcome box is no child of the main window";

    EXPECT_TRUE(test::eventually([] { return test::sink_input_of(kOwnApp).has_value(); }, 10s))
        << "no stream of the board's while the welcome box is open";
    sound_check::MonitorRecorder recorder;
    recorder.start();
    const auto asked = Clock::now();
    const test::Run play =
        test::run({SFX_BOARD_PROGRAM, "--play", "70"},
                  {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"LANG", "C.UTF-8"}});
    EXPECT_EQ(play.code, 0) << play.err;
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(test::loudest(recorder, asked, Clock::now()), kHeard) << "按钮70 asked over the bus is not heard";
    recorder.stop();

    // Apart from the protocol's lines (each opens with its time in
    // brackets), the board said nothing.
    std::istringstream lines(text_of(board_err()));
    std::string said;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind('[', 0) != 0) said += line + "\n";
    EXPECT_EQ(said, "");
    EXPECT_EQ(waitpid(board_, nullptr, WNOHANG), 0) << "the board ended";
}

// --- A weston on the test's Xvfb, its XWayland the board's X server: the
// keys xdotool sends to weston's window reach the board through weston's
// seat, as a desktop's keyboard does.
class XWaylandOnX : public Weston, protected test::BoardOnX {
protected:
    void SetUp() override {
        Weston::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!installed("Xwayland")) GTEST_SKIP() << "weston offers no XWayland here (package xwayland)";
        ASSERT_FALSE(display().empty()) << "Xvfb did not start";
        start_weston(true, display());
        if (HasFatalFailure()) return;
        xwayland_ = xwayland_display();
        ASSERT_FALSE(xwayland_.empty()) << "weston started no XWayland:\n" << text_of(log());
        // No window manager on the Xvfb: weston's window takes the keys.
        xdotool("search --sync --class 'Weston Compositor' windowfocus --sync");
    }

    Window window(const std::string& title) const {
        const std::vector<Window> found =
            windows_in(on_display(xwayland_, "xdotool search --onlyvisible --name '^" + title + "$'"));
        return found.empty() ? Window{0} : found.front();
    }
    Window focused() const {
        const std::vector<Window> found = windows_in(on_display(xwayland_, "xdotool getwindowfocus"));
        return found.empty() ? Window{0} : found.front();
    }

    std::string xwayland_;
};

// weston's window manager keeps a box above its owner's surface only: the
// welcome box is transient for the main window, above it and has the keys;
// Return closes it, and Esc then ends the board.
TEST_F(XWaylandOnX, TheWelcomeBoxIsAboveTheBoardWithTheKeys) {
    start_board({{"DISPLAY", xwayland_},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"XDG_RUNTIME_DIR", dir_},
                 {"QT_QPA_PLATFORM", "xcb"}});
    Window main = 0, welcome = 0;
    ASSERT_TRUE(test::eventually([&] { return (main = window(test::kMainTitle)) != 0; }, 20s)) << "no main window:\n"
                                                                                               << text_of(board_err());
    ASSERT_TRUE(test::eventually([&] { return (welcome = window(test::kWelcomeTitle)) != 0; }, 20s))
        << "no welcome box";
    EXPECT_EQ(windows_in(property(xwayland_, std::to_string(welcome), "WM_TRANSIENT_FOR")), std::vector<Window>{main});
    EXPECT_TRUE(test::eventually([&] { return stacked_above(xwayland_, welcome, main); }, 10s))
        << "the welcome box is not above the main window";
    EXPECT_TRUE(test::eventually([&] { return focused() == welcome; }, 10s))
        << "the keys go to " << focused() << ", not the welcome box " << welcome;
    EXPECT_TRUE(test::eventually([] { return test::sink_input_of(kOwnApp).has_value(); }, 10s))
        << "no stream of the board's while the welcome box is open";

    xdotool("key Return");
    EXPECT_TRUE(test::eventually([&] { return window(test::kWelcomeTitle) == 0; }, 10s))
        << "Return did not close the welcome box";
    EXPECT_TRUE(test::eventually([&] { return focused() == main; }, 10s))
        << "the keys go to " << focused() << ", not the main window " << main;
    xdotool("key Escape");
    const std::optional<int> code = test::wait_for_exit(board_, 20s);
    ASSERT_TRUE(code) << "Esc does not end the board";
    board_ = -1;
    EXPECT_EQ(*code, 0) << text_of(board_err());
}

}  // namespace
