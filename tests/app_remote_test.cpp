// The remote control as a desktop's key bindings use it: build/sfxboard on
// an Xvfb and a session bus of the test's own, heard on the private sound
// server, reached by `sfxboard --play N` and `sfxboard --stop` the way a
// desktop runs them. The callers run without DISPLAY, so an option that
// opened a window would fail.
#include "support/board_under_x.h"
#include "support/bus_flood.h"
#include "clips/play_handlers.h"
#include "support/eventually.h"
#include "remote/remote_control.h"
#include "support/session_bus.h"
#include "support/stored_clip.h"
#include "support/monitor_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using sound_check::Audio;
using sound_check::MonitorRecorder;

namespace {

using Clock = MonitorRecorder::Clock;

const std::string kBusName = SFX_BUS_NAME;
const std::string kObjectPath = test::object_path_of(kBusName);
const std::string kInterface = kBusName + ".Board";

constexpr double kSilence = 0.002;
constexpr double kHeard = 0.05;

class RemoteControl : public ::testing::Test, protected test::BoardOnX {
protected:
    void SetUp() override {
        ASSERT_FALSE(display().empty()) << "Xvfb did not start";
        ASSERT_FALSE(bus_.address().empty()) << "the session bus did not start";
        // The boards this test starts inherit it.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
        recorder_.start();
    }
    void TearDown() override {
        for (const pid_t board : boards_)
            if (board > 0) kill(board, SIGKILL), waitpid(board, nullptr, 0);
        recorder_.stop();
    }

    // A board on the test's display and bus, its standard error in a file
    // of the bus's folder: its process id.
    pid_t start_board() {
        const std::string err = bus_.dir() + "/board" + std::to_string(boards_.size()) + ".err";
        const pid_t pid = fork();
        if (pid == 0) {
            if (!freopen(err.c_str(), "w", stderr)) _exit(127);
            setenv("DISPLAY", display().c_str(), 1);
            execl(SFX_BOARD_PROGRAM, SFX_BOARD_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        boards_.push_back(pid);
        errors_.push_back(err);
        return pid;
    }
    // The first board, past its welcome box: its main window.
    void start_first_board() {
        start_board();
        main_ = past_the_welcome_box();
        ASSERT_FALSE(main_.empty()) << "no main window behind the welcome box";
    }
    std::string board_said(std::size_t board) const {
        std::ifstream file(errors_.at(board));
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // sfxboard with `arguments`, as a desktop's key binding runs it: no display.
    static test::Run sfxboard(std::vector<std::string> arguments, test::Environment environment = {}) {
        arguments.insert(arguments.begin(), SFX_BOARD_PROGRAM);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.emplace_back(name, std::nullopt);
        return test::run(arguments, environment);
    }
    // dbus-send on the test's bus to the board's object.
    static test::Run dbus_send(const std::string& method, std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(),
                         {"dbus-send", "--session", "--print-reply", "--dest=" + kBusName, kObjectPath, method});
        return test::run(arguments);
    }
    // The process that holds the board's name on the bus; 0 when none does.
    static pid_t name_owner() {
        const test::Run run = test::run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                         "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                         "string:" + kBusName});
        std::smatch found;
        return std::regex_search(run.out, found, std::regex("uint32 (\\d+)")) ? std::stoi(found[1]) : 0;
    }

    double loudest(Clock::time_point t0, Clock::time_point t1) const { return test::loudest(recorder_, t0, t1); }

    test::SessionBus bus_;
    MonitorRecorder recorder_;
    std::vector<pid_t> boards_;
    std::vector<std::string> errors_;
    std::string main_;
};

TEST_F(RemoteControl, PlaySeventyIsHeardWholeAndOnce) {
    start_first_board();
    const auto asked = Clock::now();
    const test::Run play = sfxboard({"--play", "70"});
    ASSERT_EQ(play.code, 0) << play.err;
    EXPECT_EQ(play.out + play.err, "");
    std::this_thread::sleep_for(1500ms);

    // 按钮70 plays clip 25, 0.68 s: as long as stored (not twice in a row)
    // and as loud (not twice at once).
    const std::vector<std::int16_t> heard = recorder_.frames_between(asked - 50ms, Clock::now());
    const test::StoredClip clip = test::stored(25);
    EXPECT_NEAR(test::sounding_seconds(Audio{heard}, MonitorRecorder::kRate),
                test::sounding_seconds(clip.audio(), clip.rate), 0.03);
    const double stored_level = test::sounding_level(clip.audio(), clip.rate);
    EXPECT_NEAR(test::sounding_level(Audio{heard}, MonitorRecorder::kRate), stored_level, stored_level * 0.1);
}

TEST_F(RemoteControl, StopSilencesALongClip) {
    start_first_board();
    // 公鸡舞曲 plays for 85 s.
    const auto asked = Clock::now();
    ASSERT_EQ(sfxboard({"--play", "27"}).code, 0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(loudest(asked, asked + 1500ms), kHeard) << "the clip is heard";
    const auto stopped = Clock::now();
    const test::Run stop = sfxboard({"--stop"});
    EXPECT_EQ(stop.code, 0) << stop.err;
    std::this_thread::sleep_for(800ms);
    EXPECT_LT(loudest(stopped + 300ms, stopped + 800ms), kSilence) << "--stop silences it";
}

TEST_F(RemoteControl, BadNumbersAreRefusedAndNothingSounds) {
    start_first_board();
    const auto from = Clock::now();
    // 按钮7 stops and 按钮9 shows the About box: neither plays a clip.
    for (const std::string n : {"7", "9", "0", "90", "-1", "abc", "7x", ""}) {
        const test::Run play = sfxboard({"--play", n});
        EXPECT_EQ(play.code, 2) << "--play '" << n << "'";
        EXPECT_NE(play.err.find("--play " + n + ":"), std::string::npos) << "names it: " << play.err;
    }
    // The board itself refuses any caller of the bus the same way.
    for (const std::string n : {"7", "0", "90"}) {
        const test::Run play = dbus_send(kInterface + ".Play", {"int32:" + n});
        EXPECT_NE(play.code, 0);
        EXPECT_NE(play.err.find(kBusName + ".Error.NoSuchButton: no clip button " + n + " "), std::string::npos)
            << play.err;
    }
    EXPECT_NE(dbus_send(kInterface + ".Play", {"string:70"}).err.find("InvalidArgs"), std::string::npos);
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(loudest(from, Clock::now()), kSilence) << "nothing sounds";
}

// The read-only list, to any caller of the bus: every clip button with its
// caption, as --list prints them; and the runtime folder's bus socket is
// found without DBUS_SESSION_BUS_ADDRESS.
TEST_F(RemoteControl, ButtonsAreListedOnTheBusAsByTheCommandLine) {
    start_first_board();
    const test::Run got = dbus_send("org.freedesktop.DBus.Properties.Get", {"string:" + kInterface, "string:Buttons"});
    ASSERT_EQ(got.code, 0) << got.err;
    std::string listed;
    const std::regex entry("int32 (\\d+)\\s+string \"([^\"]*)\"");
    for (std::sregex_iterator it(got.out.begin(), got.out.end(), entry), end; it != end; ++it)
        listed += (*it)[1].str() + "\t" + (*it)[2].str() + "\n";
    std::string expected;
    for (const clips::ClipButton& b : clips::kClipButtonsByNumber)
        expected += std::to_string(b.button) + "\t" + b.caption + "\n";
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(sfxboard({"--list"}).out, expected);

    const test::Run set =
        dbus_send("org.freedesktop.DBus.Properties.Set", {"string:" + kInterface, "string:Buttons", "variant:int32:1"});
    EXPECT_NE(set.err.find("PropertyReadOnly"), std::string::npos) << set.err;

    const test::Run found =
        sfxboard({"--stop"}, {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"XDG_RUNTIME_DIR", bus_.dir()}});
    EXPECT_EQ(found.code, 0) << found.err;
}

TEST_F(RemoteControl, WithNoBoardPlaySaysSoAndExitsOneAtOnce) {
    const auto from = Clock::now();
    const test::Run play = sfxboard({"--play", "70"});
    EXPECT_EQ(play.code, 1);
    EXPECT_NE(play.err.find("no board is running in this session"), std::string::npos) << play.err;
    // The bus says at once that nobody holds the name: no waiting for the
    // 5 s a running board gets to answer.
    EXPECT_LT(play.took, 2s);

    // No bus at all, or one that is not a local socket, is no board either.
    const std::vector<std::pair<test::Environment, std::string>> no_bus = {
        {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus_.dir() + "/none"}}, "session bus"},
        {{{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}}, "no session bus"},
        {{{"DBUS_SESSION_BUS_ADDRESS", "tcp:host=127.0.0.1,port=9"}}, "not a local socket"},
    };
    for (const auto& [environment, says] : no_bus) {
        const test::Run stop = sfxboard({"--stop"}, environment);
        EXPECT_EQ(stop.code, 1) << says;
        EXPECT_NE(stop.err.find(says), std::string::npos) << stop.err;
        EXPECT_LT(stop.took, 2s) << says;
    }
    EXPECT_LT(loudest(from, Clock::now()), kSilence);
}

// 200 requests as fast as 16 callers at once can make them, every tenth of
// the 85 s clip: each is answered, the window answers the user all the
// while, and its stop button silences what the storm left sounding.
TEST_F(RemoteControl, StormOfTwoHundredPlaysKeepsTheWindowAnswering) {
    start_first_board();
    constexpr int kCalls = 200, kCallers = 16;
    std::atomic<int> next{0}, failed{0};
    std::atomic<bool> storming{true};
    std::string first_failure;
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&] {
            for (int i; (i = next++) < kCalls;) {
                const test::Run play = sfxboard({"--play", i % 10 ? "70" : "27"});
                if (play.code != 0 && failed++ == 0) first_failure = play.err;
            }
        });
    std::thread watcher([&] {
        for (std::thread& caller : callers) caller.join();
        storming = false;
    });
    int round_trips = 0;
    do {
        EXPECT_TRUE(about_box_comes_and_goes(main_)) << "the About box, during the storm";
        ++round_trips;
    } while (storming && round_trips < 20);
    watcher.join();
    EXPECT_EQ(failed, 0) << "requests not done, the first said: " << first_failure;

    quick_click(main_, "按钮7");
    const auto stopped = Clock::now();
    std::this_thread::sleep_for(1000ms);
    EXPECT_LT(loudest(stopped + 500ms, stopped + 1000ms), kSilence) << "按钮7 silences the storm's clips";
}

// Thousands of Play calls of the 85 s clip from clients that never wait for
// an answer, with a probe of the window all the while: the window answers
// every probe, within seconds however loaded the machine; 256 voices start
// and every call beyond is refused Busy at once, so the board's threads stay
// near 256; --play is told so; the window's own clicks still start voices
// beyond those, and once its stop button has run the bus plays again.
TEST_F(RemoteControl, FloodOfPlaysIsBoundedAndTheWindowAnswers) {
    start_first_board();
    const pid_t board = boards_.front();
    constexpr int kClients = 4, kCalls = 750;
    const test::BusCall play{kBusName, kObjectPath, kInterface, "Play", 27, {}};
    test::BusProbe probe(
        bus_.address(),
        {kBusName, kObjectPath, "org.freedesktop.DBus.Properties", "Get", {}, {{kInterface, "Buttons"}}});
    ASSERT_TRUE(probe.connected());
    const int threads_before = test::thread_count(board);

    std::atomic<bool> flooding{true};
    int probes = 0, unanswered = 0, most_threads = 0;
    Clock::duration slowest{};
    std::thread watcher([&] {
        while (flooding) {
            const auto took = probe.round_trip(5s);
            ++probes;
            if (!took) ++unanswered;
            slowest = std::max(slowest, took.value_or(5s));
            most_threads = std::max(most_threads, test::thread_count(board));
            std::this_thread::sleep_for(100ms);
        }
    });
    const test::FloodAnswers answers = test::flood(bus_.address(), play, kClients, kCalls, kCalls);
    std::this_thread::sleep_for(300ms);
    flooding = false;
    watcher.join();
    std::printf("flood of %d calls: %s; %d probes, slowest %.0f ms; most threads %d\n", kClients * kCalls,
                answers.text().c_str(), probes, std::chrono::duration<double, std::milli>(slowest).count(),
                most_threads);

    EXPECT_EQ(unanswered, 0) << "the window does not answer within 5 s during the flood";
    EXPECT_EQ(answers.unanswered, 0) << answers.text();
    EXPECT_EQ(answers.count(""), gui::kBusVoices) << answers.text();
    const std::string busy = kBusName + ".Error.Busy";
    EXPECT_EQ(answers.count(busy), kClients * kCalls - gui::kBusVoices) << answers.text();
    EXPECT_NE(answers.first_message.at(busy).find("256 clips asked for over the session bus are sounding"),
              std::string::npos);
    EXPECT_LT(most_threads, threads_before + gui::kBusVoices + 20) << "a thread for each voice, no more";

    const test::Run refused = sfxboard({"--play", "70"});
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_NE(refused.err.find("--play 70: the board is busy: 256 clips"), std::string::npos) << refused.err;

    const int voices = test::thread_count(board);
    quick_click(main_, "按钮27");
    EXPECT_TRUE(test::eventually([&] { return test::thread_count(board) > voices; }, 5s))
        << "a click beyond the bus's voices starts one more";
    quick_click(main_, "按钮7");
    EXPECT_TRUE(test::eventually([&] { return test::thread_count(board) <= threads_before; }, 15s))
        << test::thread_count(board) << " threads left after the stop button";
    const test::Run again = sfxboard({"--play", "70"});
    EXPECT_EQ(again.code, 0) << "the bus plays again once its voices have ended: " << again.err;
}

// A second board in the session starts all the same and says it waits; the
// name stays with the first, and goes to the second once the first ends.
TEST_F(RemoteControl, SecondBoardTakesTheNameWhenTheFirstEnds) {
    start_first_board();
    const pid_t first = boards_.front();
    ASSERT_EQ(name_owner(), first);
    const pid_t second = start_board();
    ASSERT_FALSE(window_titled(test::kWelcomeTitle).empty()) << "the second board starts";
    const std::string note = "another board in this session answers --play and --stop";
    for (int i = 0; i < 100 && board_said(1).find(note) == std::string::npos; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_NE(board_said(1).find(note), std::string::npos) << board_said(1);
    EXPECT_EQ(name_owner(), first);

    const std::optional<int> ended = escape(main_, first, 20s);
    ASSERT_EQ(ended, 0) << "Esc ends the first board";
    boards_.front() = -1;
    for (int i = 0; i < 100 && name_owner() != second; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(name_owner(), second);

    // Its welcome box is still open: the request plays inside its loop.
    const auto asked = Clock::now();
    EXPECT_EQ(sfxboard({"--play", "70"}).code, 0);
    std::this_thread::sleep_for(1000ms);
    EXPECT_GT(loudest(asked, asked + 1000ms), kHeard) << "the second board plays";
}

}  // namespace
