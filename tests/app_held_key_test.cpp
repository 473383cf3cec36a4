// A key held down on a busy machine, as a host meets it: build/sfxboard on an
// Xvfb and a session bus of the test's own, a busy thread on every core, and
// Return, the keypad's Enter or Space held for 2 s (xdotool keydown, a wait,
// keyup) on 停止播放 and on a clip button. Each hold presses the button once;
// Return held on from closing the welcome box presses nothing in the window;
// and Return let go while the focus was elsewhere presses again afterwards.
//
// What the board ran is counted where no timing can change it: gdb, attached
// to the board, prints a line at every call of the stop command and of the
// play command, and the test reads those lines. What the sink played is the
// second check: a clip played through the bus in the middle of a hold on
// 停止播放 is heard whole, and a clip button's clip is heard once, whole,
// and no louder than stored.
#include "support/board_under_x.h"
#include "support/session_bus.h"
#include "support/stored_clip.h"
#include "support/monitor_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using sound_check::Audio;
using sound_check::MonitorRecorder;

namespace {

using Clock = MonitorRecorder::Clock;

const std::string kBusName = SFX_BUS_NAME;
const std::string kObjectPath = test::object_path_of(kBusName);

constexpr auto kHold = 2s;
constexpr int kBusClipButton = 70;  // clip 25, 0.68 s
constexpr int kHeldClipButton = 4;  // clip 40, 1.1 s: Tab twice from 停止播放

// The clip 按钮<button> plays.
int clip_of(int button) {
    for (const clips::ClipRow& row : clips::kClipTable)
        for (const clips::ClipButton& b : row.buttons)
            if (b.button == button) return row.clip;
    return 0;
}

// One busy thread on every core for as long as it lives, at normal priority.
class BusyCores {
public:
    BusyCores() {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// gdb attached to the board: a line for every stop and play command it runs
// (a click's player::play, a bus request's player::play_in_place), in a file
// the test reads as it goes.
class CommandLog {
public:
    CommandLog(pid_t board, const std::string& file) : file_(file) {
        const std::vector<std::string> argv = {
            "gdb", "-q",
            "-nx", "-batch",
            "-p",  std::to_string(board),
            "-ex", "set debuginfod enabled off",
            "-ex", "set pagination off",
            "-ex", "dprintf -qualified player::stop,\"sfx-command stop\\n\"",
            "-ex", "dprintf -qualified player::play,\"sfx-command play\\n\"",
            "-ex", "dprintf -qualified player::play_in_place,\"sfx-command play\\n\"",
            "-ex", "continue"};
        pid_ = fork();
        if (pid_ == 0) {
            if (!std::freopen(file.c_str(), "w", stdout) || !std::freopen((file + ".err").c_str(), "w", stderr))
                _exit(127);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~CommandLog() {
        if (pid_ > 0 && !test::wait_for_exit(pid_, 10s)) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    }
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    // Whether all three counting points are set, waiting for them.
    bool ready() const {
        for (int i = 0; i < 600; ++i) {
            if (std::regex_search(text(), std::regex("Dprintf 3 at"))) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    int stops() const { return count("sfx-command stop"); }
    int plays() const { return count("sfx-command play"); }
    // Waits until gdb has ended with the board.
    bool ended() {
        const bool ended = pid_ > 0 && test::wait_for_exit(pid_, 30s);
        if (ended) pid_ = -1;
        return ended;
    }
    std::string text() const {
        std::ifstream in(file_);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    int count(const std::string& line) const {
        std::istringstream lines(text());
        int n = 0;
        for (std::string l; std::getline(lines, l);) n += l == line;
        return n;
    }

    std::string file_;
    pid_t pid_ = -1;
};

// One hold: the xdotool name of the key, and the button it is held on.
struct Hold {
    const char* key;
    int button;  // 7: 停止播放
};

class HeldKey : public ::testing::Test, protected test::BoardOnX {
protected:
    void SetUp() override {
        ASSERT_FALSE(display().empty()) << "Xvfb did not start";
        ASSERT_FALSE(bus_.address().empty()) << "the session bus did not start";
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
        recorder_.start();
        board_ = test::spawn({SFX_BOARD_PROGRAM}, display(), bus_.dir() + "/board.err");
        welcome_ = window_titled(test::kWelcomeTitle);
        ASSERT_FALSE(welcome_.empty()) << "no welcome box";
        ASSERT_TRUE(answers_on_the_bus()) << "the board is not on the bus";
        log_.emplace(board_, bus_.dir() + "/commands.log");
        ASSERT_TRUE(log_->ready()) << "gdb did not attach:\n" << log_->text();
    }
    void TearDown() override {
        for (const char* key : {"Return", "KP_Enter", "space"}) xdotool(std::string("keyup ") + key);
        if (board_ > 0) kill(board_, SIGKILL), waitpid(board_, nullptr, 0);
        log_.reset();
        recorder_.stop();
    }

    bool answers_on_the_bus() const {
        for (int i = 0; i < 100; ++i) {
            const test::Run run =
                test::run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + kBusName});
            if (run.out.find("boolean true") != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    static bool play_through_the_bus(int button) {
        return test::run({"dbus-send", "--session", "--print-reply", "--dest=" + kBusName, kObjectPath,
                          kBusName + ".Board.Play", "int32:" + std::to_string(button)})
                   .code == 0;
    }
    // Every command the board ran, counted once it has ended with Esc:
    // nothing came late.
    void counted_at_the_end(int stops, int plays) {
        const std::optional<int> code = escape(main_, board_, 20s);
        board_ = -1;
        std::ifstream err(bus_.dir() + "/board.err");
        EXPECT_EQ(code, 0) << "the board's standard error:\n" << std::string(std::istreambuf_iterator<char>(err), {});
        ASSERT_TRUE(log_->ended());
        EXPECT_EQ(log_->stops(), stops);
        EXPECT_EQ(log_->plays(), plays);
    }
    // Waits up to `limit` until the log counts `stops` and `plays`, then a
    // little longer, so a late press would be counted too.
    void counts_become(int stops, int plays, std::chrono::seconds limit = 20s) const {
        const auto end = Clock::now() + limit;
        while ((log_->stops() < stops || log_->plays() < plays) && Clock::now() < end)
            std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(1500ms);
    }

    // Seconds the sink sounded from `t0` to `t1`, and how loud.
    double heard_seconds(Clock::time_point t0, Clock::time_point t1) const {
        return test::sounding_seconds(Audio{recorder_.frames_between(t0, t1)}, MonitorRecorder::kRate);
    }
    double heard_level(Clock::time_point t0, Clock::time_point t1) const {
        return test::sounding_level(Audio{recorder_.frames_between(t0, t1)}, MonitorRecorder::kRate);
    }
    static double stored_seconds(int button) {
        const test::StoredClip clip = test::stored(clip_of(button));
        return test::sounding_seconds(clip.audio(), clip.rate);
    }
    static double stored_level(int button) {
        const test::StoredClip clip = test::stored(clip_of(button));
        return test::sounding_level(clip.audio(), clip.rate);
    }

    test::SessionBus bus_;
    MonitorRecorder recorder_;
    pid_t board_ = -1;
    std::string welcome_, main_;
    std::optional<CommandLog> log_;
};

TEST_F(HeldKey, EachHoldPressesTheButtonOnce) {
    main_ = past_the_welcome_box();
    ASSERT_FALSE(main_.empty()) << "no main window behind the welcome box";
    focus(main_);
    int stops = 0, plays = 0;
    bool on_clip_button = false;
    for (const Hold& hold : {Hold{"Return", 7}, Hold{"KP_Enter", 7}, Hold{"space", 7}, Hold{"Return", kHeldClipButton},
                             Hold{"KP_Enter", kHeldClipButton}, Hold{"space", kHeldClipButton}}) {
        SCOPED_TRACE(std::string(hold.key) + " held on 按钮" + std::to_string(hold.button));
        // From 停止播放, where the focus starts, Tab twice to the clip button.
        if (hold.button == kHeldClipButton && !on_clip_button) {
            xdotool("key Tab Tab");
            on_clip_button = true;
        }
        const bool stop_button = hold.button == 7;
        std::optional<BusyCores> busy(std::in_place);
        const auto down = Clock::now();
        xdotool(std::string("keydown ") + hold.key);
        Clock::time_point asked{};
        if (stop_button) {
            // Well into the key's repeats: a repeat that pressed 停止播放
            // would cut this clip short.
            std::this_thread::sleep_for(kHold / 2);
            asked = Clock::now();
            EXPECT_TRUE(play_through_the_bus(kBusClipButton));
            std::this_thread::sleep_for(kHold / 2);
        } else {
            std::this_thread::sleep_for(kHold);
        }
        xdotool(std::string("keyup ") + hold.key);
        const auto up = Clock::now();
        stops += stop_button ? 1 : 0;
        plays += 1;  // the bus's play, or the clip button's
        counts_become(stops, plays);
        busy.reset();
        EXPECT_EQ(log_->stops(), stops) << "stop commands so far";
        EXPECT_EQ(log_->plays(), plays) << "play commands so far";
        if (stop_button) {
            EXPECT_NEAR(heard_seconds(asked, asked + 900ms), stored_seconds(kBusClipButton), 0.05)
                << "the clip played in the middle of the hold is heard whole";
        } else {
            const auto heard_until = up + 2s;
            EXPECT_NEAR(heard_seconds(down - 50ms, heard_until), stored_seconds(hold.button), 0.05)
                << "the held button's clip is heard once, whole";
            EXPECT_NEAR(heard_level(down - 50ms, heard_until), stored_level(hold.button),
                        stored_level(hold.button) * 0.15)
                << "and never twice at once";
        }
    }

    counted_at_the_end(stops, plays);
}

// Return pressed on the welcome box closes it, and held on it reaches the
// main window, whose focus is on 停止播放: its repeats press nothing there.
TEST_F(HeldKey, ReturnHeldOnFromTheWelcomeBoxPressesNothing) {
    focus(welcome_);
    BusyCores busy;
    xdotool("keydown Return");
    ASSERT_TRUE(closes(test::kWelcomeTitle)) << "Return did not close the welcome box";
    main_ = window_titled(test::kMainTitle);
    std::this_thread::sleep_for(kHold / 2);
    const auto asked = Clock::now();
    EXPECT_TRUE(play_through_the_bus(kBusClipButton));
    std::this_thread::sleep_for(kHold / 2);
    xdotool("keyup Return");
    counts_become(0, 1);
    EXPECT_EQ(log_->stops(), 0);
    EXPECT_NEAR(heard_seconds(asked, asked + 900ms), stored_seconds(kBusClipButton), 0.05)
        << "the clip played while Return is held is heard whole";
    counted_at_the_end(0, 1);
}

// Return let go while another window had the focus sends the board no
// release. Once the focus is back, the board asks the X server, and the
// next Return presses 停止播放 again.
TEST_F(HeldKey, AKeyLetGoElsewherePressesAgain) {
    main_ = past_the_welcome_box();
    ASSERT_FALSE(main_.empty()) << "no main window behind the welcome box";
    focus(main_);
    xdotool("keydown Return");
    counts_become(1, 0);
    // The root window takes the focus, and the pointer leaves the board,
    // so the release goes to neither.
    xdotool("mousemove 0 0");
    focus(xdotool("search --maxdepth 0 ''"));
    xdotool("keyup Return");
    focus(main_);
    xdotool("key Return");
    counts_become(2, 0);
    EXPECT_EQ(log_->stops(), 2);
    counted_at_the_end(2, 0);
}

}  // namespace
