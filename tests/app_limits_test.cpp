// The whole program at the edges of the system: build/sfxboard on its own
// Xvfb and a sound server of the test's own, with no thread to spare (a
// limit on the user's processes), with little address space left, on a
// socket that takes the connection and never answers, and on a server
// stopped (SIGSTOP) for ten seconds and continued. Whatever is missing, the
// window answers within 200 ms all along, and the program ends on Esc (or,
// short of memory, by itself with a message and exit code 255), never by a
// signal; once the server answers again the next click is heard, and the
// board holds one stream there.
//
// The window's answer is probed through the board's remote control on a
// session bus of the test's own: a read of its Buttons property, which the
// GUI thread answers (remote/remote_control.h). A GUI thread held up in a click
// leaves the probe without an answer in time.
#include "support/board_on_own_server.h"
#include "support/eventually.h"
#include "support/session_bus.h"
#include "support/sink_inputs.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The longest the window may take to answer, whatever the server does.
constexpr auto kAnswerBound = 200ms;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPlainBuild = false;
#else
constexpr bool kPlainBuild = true;
#endif

const std::string kBusName = SFX_BUS_NAME;

std::string object_path() {
    std::string path = "/" + kBusName;
    std::replace(path.begin(), path.end(), '.', '/');
    return path;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string text_of(const std::string& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The lines the program itself wrote to standard error ("sfxboard: ..."),
// not those of the libraries it runs on.
std::string program_lines(const std::string& err) {
    std::istringstream lines(err);
    std::string said;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("sfxboard: ", 0) == 0) said += line + "\n";
    return said;
}

// How a process ended, for a message.
std::string ending_text(int status) {
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit code " + std::to_string(WEXITSTATUS(status));
}

// The board on the test's server, its window probed through the remote
// control on a bus that any user may reach (the board may run as another).
class BoardAtTheEdge : public test::BoardOnOwnServer {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().empty()) << "the session bus did not start";
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
    }

    // Whether the window answers a probe within the bound.
    bool answers() {
        const test::Run probe =
            test::run({"dbus-send", "--session", "--print-reply=literal",
                       "--reply-timeout=" + std::to_string(kAnswerBound.count()), "--dest=" + kBusName, object_path(),
                       "org.freedesktop.DBus.Properties.Get", "string:" + kBusName + ".Board", "string:Buttons"});
        ++probes_;
        slowest_ = std::max(slowest_, probe.took);
        return probe.code == 0;
    }
    // Clicks `buttons` in turn, one every `every`, probing the window in
    // between, until every one is clicked or the board has ended: the
    // probes the board left unanswered while it ran.
    int unanswered_while_clicking(const std::vector<std::string>& buttons, Clock::duration every) {
        int unanswered = 0;
        for (const std::string& button : buttons) {
            if (ended()) break;
            const auto next = Clock::now() + every;
            quick_click(main_, button);
            do {
                std::this_thread::sleep_for(100ms);
                if (!answers() && !ended()) ++unanswered;
            } while (Clock::now() < next);
        }
        return unanswered;
    }
    std::string probes_text(int unanswered) const {
        char text[96];
        std::snprintf(text, sizeof text, "%d of %d probes unanswered, slowest round trip %.0f ms", unanswered, probes_,
                      ms(slowest_));
        return text;
    }
    // Whether the board has ended by itself; its wait status is kept then.
    bool ended() {
        int status = 0;
        if (board_ > 0 && waitpid(board_, &status, WNOHANG) == board_) {
            ending_ = status;
            board_ = -1;
        }
        return ending_.has_value();
    }
    // Whether a click on `button` is heard within a generous time, clicked
    // again every few seconds: the engine may still be on its way back, and
    // a server that was stopped may refuse the recorder until it has taken
    // the connections queued meanwhile.
    bool heard_eventually(const char* button) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            try {
                if (heard(button)) return true;
            } catch (const std::runtime_error&) {
            }
            std::this_thread::sleep_for(1s);
        }
        return false;
    }

    // Esc ends the board with exit code 0, if it has not ended by itself.
    void escape_ends_it() {
        ASSERT_FALSE(ended()) << "the board ended by itself, by " << ending_text(*ending_);
        ends_on_escape();
    }

    test::SessionBus bus_{test::BusUsers::Every};
    std::optional<int> ending_;
    int probes_ = 0;
    Clock::duration slowest_{};
};

// Clicks on clips of half a second to three seconds, `n` of them, each
// button once before any comes again.
std::vector<std::string> short_clicks(std::size_t n) {
    const std::vector<std::string> buttons = test::clip_buttons_lasting(0.5, 3);
    std::vector<std::string> clicks;
    for (std::size_t i = 0; i < n; ++i) clicks.push_back(buttons[i % buttons.size()]);
    return clicks;
}

// --- Thread limits.
//
// Root is not bound by a limit on the user's processes (RLIMIT_NPROC), so a
// test run as root hands the board to nobody, with a home and runtime folder
// of its own and a way into the test's server; the bus, the probes and the
// clicks stay the test's own, as they would count against the limit too. An
// ordinary user running the test is not used: every process of that user
// counts, this test's helpers among them.
class OrdinaryUser {
public:
    OrdinaryUser() {
        if (geteuid() != 0) {
            why_not_ =
                "the test runs as an ordinary user, whose own processes would count against the limit: "
                "run it as root, which hands the board to nobody";
            return;
        }
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) {
            why_not_ = "there is no user nobody to run the board as";
            return;
        }
        uid_ = nobody->pw_uid;
        gid_ = nobody->pw_gid;
        make_folders();
        check_it_binds();
    }
    ~OrdinaryUser() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    // Empty when the board can run as that user under a thread limit here.
    const std::string& why_not() const { return why_not_; }

    // `command` run as that user, limited to `threads` of its own: the
    // user's tasks elsewhere on the machine (normally none) come on top.
    std::vector<std::string> running(int threads, const std::vector<std::string>& command) const {
        std::vector<std::string> as_user{"prlimit",
                                         "--nproc=" + std::to_string(threads + tasks_elsewhere()),
                                         "setpriv",
                                         "--reuid=" + std::to_string(uid_),
                                         "--regid=" + std::to_string(gid_),
                                         "--clear-groups",
                                         "env",
                                         "HOME=" + dir_ + "/home",
                                         "XDG_RUNTIME_DIR=" + dir_ + "/run"};
        as_user.insert(as_user.end(), command.begin(), command.end());
        return as_user;
    }
    // Whether the user gets through to the test's server.
    bool reaches_server() const {
        return test::run(running(8, {"env", "PULSE_SERVER=" + test::kOwnServer, "pactl", "info"})).code == 0;
    }

    // Leaves the user's running process `pid` no new thread, whatever else
    // the user runs, by its soft limit; or raises that to its hard limit
    // again. The user does it: root here may not change another user's limits.
    bool hold_to_its_threads(pid_t pid) const { return set_soft_limit(pid, "0"); }
    bool lift(pid_t pid) const {
        std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
        for (std::string line; std::getline(limits, line);) {
            std::istringstream words(line.substr(std::min(line.size(), std::size_t(26))));
            std::string soft, hard;
            if (line.rfind("Max processes", 0) == 0 && words >> soft >> hard) return set_soft_limit(pid, hard);
        }
        return false;
    }

    // Lets the user through the folders of the test's server down to its
    // socket: the server keeps its runtime folder closed to others.
    static void reach(const std::string& server) {
        namespace fs = std::filesystem;
        const fs::path own = test::kOwnServerDir;
        for (fs::path p = fs::path(server.substr(server.find(':') + 1)).parent_path();
             p.string().rfind(own.string(), 0) == 0; p = p.parent_path())
            fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    }

private:
    bool set_soft_limit(pid_t pid, const std::string& threads) const {
        return test::run(running(8, {"prlimit", "--pid=" + std::to_string(pid), "--nproc=" + threads + ":"})).code == 0;
    }
    void make_folders() {
        char pattern[] = "/tmp/sfx-user-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            why_not_ = "no folder for the user's home";
            return;
        }
        dir_ = pattern;
        for (const std::string& d : {dir_, dir_ + "/home", dir_ + "/run"}) {
            mkdir(d.c_str(), 0700);
            if (chown(d.c_str(), uid_, gid_) != 0) why_not_ = "the user's folders cannot be handed to it";
        }
    }
    // Whether root may become the user here, the user may run the program,
    // and a limit of one process keeps it from starting another.
    void check_it_binds() {
        if (!why_not_.empty()) return;
        const test::Run version = test::run(running(1, {SFX_BOARD_PROGRAM, "--version"}));
        if (version.code != 0) {
            why_not_ = "the board cannot run as nobody here: " + version.err;
            return;
        }
        if (test::run(running(1, {"sh", "-c", "/bin/true; /bin/true"})).code == 0)
            why_not_ = "a limit of one process does not keep nobody from starting another";
    }
    // Threads the user runs now, counted by real user as the limit counts.
    int tasks_elsewhere() const {
        int tasks = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream status(entry.path() / "status");
            unsigned real_uid = 0;
            int threads = 0;
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("Uid:", 0) == 0) real_uid = std::stoul(line.substr(4));
                if (line.rfind("Threads:", 0) == 0) threads = std::stoi(line.substr(8));
            }
            if (real_uid == uid_) tasks += threads;
        }
        return tasks;
    }

    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string dir_;
    std::string why_not_;
};

// N, the user's processes and threads, counts the board's threads: the GUI
// thread, the audio engine's mainloop thread and notifier (and, for a
// moment, one asking for the mainloop thread's priority), Qt's X event
// reader and its D-Bus thread, the remote control's own thread, and a
// feeder per sounding clip. 3 to 5 leave the board short of threads its
// remote control or its engine needs (whichever it makes last: the GUI
// thread then answers the bus itself), 6 leaves it no feeder, and 7 lets one
// clip sound at a time. Below 3 not even the window's own threads are to be
// had; above 7 only the clips sounding together are capped.
class ThreadLimit : public BoardAtTheEdge, public ::testing::WithParamInterface<int> {};

TEST_P(ThreadLimit, ClicksReturnAndTheWindowAnswers) {
    if (!kPlainBuild)
        GTEST_SKIP() << "a sanitizer's own threads (ThreadSanitizer's background thread, LeakSanitizer's tracer "
                        "at exit) count against the same limit";
    const OrdinaryUser user;
    if (!user.why_not().empty()) GTEST_SKIP() << user.why_not();
    test::own_server("start");
    OrdinaryUser::reach(test::kOwnServer);
    ASSERT_TRUE(user.reaches_server()) << "nobody cannot reach the test's server";
    start_board(user.running(GetParam(), {SFX_BOARD_PROGRAM}));
    if (HasFatalFailure()) return;

    const int unanswered = unanswered_while_clicking(short_clicks(8), 500ms);
    EXPECT_EQ(unanswered, 0) << "the window does not answer under a limit of " << GetParam() << " threads";
    std::printf("limit of %d threads: %s; board's threads at the end %d\n", GetParam(), probes_text(unanswered).c_str(),
                threads());
    escape_ends_it();
}

INSTANTIATE_TEST_SUITE_P(OfTheUser, ThreadLimit, ::testing::Values(3, 4, 5, 6));

// `sfxboard --play` tells the truth: with no thread left for a feeder the
// board refuses the clip, and the caller exits 3 with the board's reason;
// once the limit is lifted the same request plays, and exits 0.
TEST_F(BoardAtTheEdge, PlayRefusedForWantOfAThreadExitsThreeAndSaysWhy) {
    if (!kPlainBuild) GTEST_SKIP() << "a sanitizer's own threads count against the same limit";
    const OrdinaryUser user;
    if (!user.why_not().empty()) GTEST_SKIP() << user.why_not();
    test::own_server("start");
    OrdinaryUser::reach(test::kOwnServer);
    ASSERT_TRUE(user.reaches_server()) << "nobody cannot reach the test's server";
    start_board(user.running(64, {SFX_BOARD_PROGRAM}));
    if (HasFatalFailure()) return;
    first_click(true);

    ASSERT_TRUE(user.hold_to_its_threads(board_)) << "prlimit cannot limit the running board";
    const test::Run refused = test::run({SFX_BOARD_PROGRAM, "--play", "70"}, {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_EQ(
        refused.err,
        "sfxboard: --play 70: the board has no thread to spare for the clip (a limit on this user's processes?)\n");
    EXPECT_TRUE(answers()) << "the window answers after the refusal";

    ASSERT_TRUE(user.lift(board_));
    sound_check::MonitorRecorder recorder;
    recorder.start();
    const auto asked = Clock::now();
    const test::Run played = test::run({SFX_BOARD_PROGRAM, "--play", "70"}, {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(played.code, 0) << played.err;
    std::this_thread::sleep_for(1s);
    EXPECT_GT(test::loudest(recorder, asked, Clock::now()), kHeard) << "the request after the limit is heard";
    recorder.stop();
    escape_ends_it();
}

// --- Address-space limits (RLIMIT_AS) near the board's own size, in MiB.
// Most of the board's address space is reserved and never touched: the
// program with its clip bank, the fonts and ICU's data are mapped whole, and
// each thread has 8 MiB of stack and 64 MiB of malloc arena; the sound
// connection maps a 64 MiB memory pool of its own and, from a server of the
// same user (the desktop's case, and root's here), that server's pools.
//
// The board may play, or play nothing and say why, or end with a message and
// exit code 255; it never ends by a signal, and never plays nothing for the
// whole run without a word.
class AddressSpaceLimit : public BoardAtTheEdge, public ::testing::WithParamInterface<int> {};

TEST_P(AddressSpaceLimit, TheBoardPlaysOrSaysWhy) {
    if (!kPlainBuild)
        GTEST_SKIP() << "a sanitizer reserves terabytes of address space for its shadow memory: any such limit "
                        "ends the board at start";
    test::own_server("start");
    const std::string err = test::kOwnServerDir + "/board.err";
    Launch limited;
    limited.command = {"prlimit", "--as=" + std::to_string(GetParam() * 1024L * 1024L), SFX_BOARD_PROGRAM};
    limited.err = err;
    launch_board(limited);
    main_ = past_the_welcome_box();

    sound_check::MonitorRecorder recorder;
    recorder.start();
    const auto from = Clock::now();
    const int unanswered = main_.empty() ? 0 : unanswered_while_clicking(short_clicks(5), 1s);
    std::this_thread::sleep_for(1s);
    const double level = test::loudest(recorder, from, Clock::now());
    recorder.stop();
    if (main_.empty()) {
        EXPECT_TRUE(test::eventually([&] { return ended(); }, 10s)) << "no window, and no end";
    }

    const std::string said = text_of(err);
    std::printf("address space %d MiB: %s, loudest %.3f; %s\n", GetParam(),
                ended() ? ending_text(*ending_).c_str() : "kept going", level, probes_text(unanswered).c_str());
    if (ended()) {
        EXPECT_FALSE(WIFSIGNALED(*ending_)) << "ended by " << ending_text(*ending_) << "; it said:\n" << said;
        EXPECT_TRUE(WIFEXITED(*ending_) && WEXITSTATUS(*ending_) == 255) << ending_text(*ending_);
        EXPECT_FALSE(program_lines(said).empty()) << "ended without a word of its own; its standard error:\n" << said;
        return;
    }
    EXPECT_EQ(unanswered, 0) << "the window does not answer within " << GetParam() << " MiB";
    EXPECT_TRUE(level > kHeard || !program_lines(said).empty())
        << "nothing heard, and not a word of the program's own; its standard error:\n"
        << said;
    escape_ends_it();
}

INSTANTIATE_TEST_SUITE_P(MiB, AddressSpaceLimit, ::testing::Values(400, 600, 800));

// --- A server that hangs: a socket of the test's own that takes every
// connection and never says a word.
class SilentServer {
public:
    SilentServer() {
        char pattern[] = "/tmp/sfx-silent-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir_ + "/native";
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 16) != 0)
            return;
        address_ = "unix:" + path;
        holder_ = std::jthread([this](std::stop_token stop) { hold(stop); });
    }
    ~SilentServer() {
        holder_ = {};
        for (const int fd : held_) close(fd);
        if (listener_ >= 0) close(listener_);
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // For PULSE_SERVER; empty when the socket could not be made.
    const std::string& address() const { return address_; }

private:
    // Takes every connection and keeps it open, unread.
    void hold(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 100) == 1) {
                const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) held_.push_back(fd);
            }
        }
    }

    std::string dir_;
    std::string address_;
    int listener_ = -1;
    std::vector<int> held_;  // the holder's alone until it is joined
    std::jthread holder_;
};

TEST_F(BoardAtTheEdge, AServerThatNeverAnswers) {
    const char* server = std::getenv("SFX_SERVER");
    if (server != nullptr && std::string(server) == "pipewire")
        GTEST_SKIP() << "no server of this leg takes part: the PulseAudio leg runs it";
    const SilentServer silent;
    ASSERT_FALSE(silent.address().empty()) << "no socket for the silent server";
    Launch on_silent;
    on_silent.server = silent.address();
    start_board(on_silent);
    if (HasFatalFailure()) return;
    first_click(false);

    const int unanswered = unanswered_while_clicking(short_clicks(10), 500ms);
    EXPECT_EQ(unanswered, 0) << "the window does not answer while its server hangs";
    const auto clicked = Clock::now();
    EXPECT_TRUE(players_end()) << players() << " players left";
    std::printf("silent server: %s; players ended %.1f s after the last click\n", probes_text(unanswered).c_str(),
                std::chrono::duration<double>(Clock::now() - clicked).count());
    escape_ends_it();
}

// --- The test's server stopped (SIGSTOP) and continued: its own processes,
// by the pid files the server's script keeps (not the keeper recorder or the
// PipeWire server's bus).
class ServerStopped {
public:
    ServerStopped() {
        for (const char* file : {"server.pid", "pipewire.pid", "wireplumber.pid", "pipewire-pulse.pid"}) {
            std::ifstream in(test::kOwnServerDir + "/" + file);
            pid_t pid = 0;
            if (in >> pid && kill(pid, SIGSTOP) == 0) stopped_.push_back(pid);
        }
    }
    ~ServerStopped() {
        for (const pid_t pid : stopped_) kill(pid, SIGCONT);
    }
    ServerStopped(const ServerStopped&) = delete;
    ServerStopped& operator=(const ServerStopped&) = delete;

    bool any() const { return !stopped_.empty(); }

private:
    std::vector<pid_t> stopped_;
};

// Whether the test's server plays nothing but the board's own stream, if
// that: the streams made for the board before the stop are gone.
bool only_the_boards_stream() {
    const std::vector<test::SinkInput> streams = test::sink_inputs();
    return streams.size() <= 1 && std::all_of(streams.begin(), streams.end(), [](const test::SinkInput& s) {
               const auto id = s.properties.find("application.id");
               return id != s.properties.end() && id->second == SFX_APP_ID;
           });
}

TEST_F(BoardAtTheEdge, AServerStoppedForTenSecondsThenContinued) {
    test::own_server("start");
    start_board();
    if (HasFatalFailure()) return;
    first_click(true);

    int unanswered = 0;
    {
        const ServerStopped stopped;
        ASSERT_TRUE(stopped.any()) << "no server process to stop";
        unanswered = unanswered_while_clicking(short_clicks(20), 500ms);
    }
    EXPECT_EQ(unanswered, 0) << "the window does not answer while its server is stopped";
    EXPECT_TRUE(heard_eventually(kShortClip)) << "a click after the server continues is not heard";
    EXPECT_TRUE(test::eventually(
        [] {
            std::this_thread::sleep_for(200ms);
            return only_the_boards_stream();
        },
        10s))
        << test::pactl("list short sink-inputs") << "are the streams on the server";
    std::printf("server stopped for 10 s: %s; streams on the server afterwards %zu\n", probes_text(unanswered).c_str(),
                test::sink_inputs().size());
    escape_ends_it();
}

}  // namespace
