// The whole program under load, watched from outside: build/sfxboard on its
// own Xvfb and its own sound server, clicked at random as fast as a hurried
// user, and the sink's monitor, the server's log and /proc as witnesses.
//
// - Soak: random clip buttons, the stop button (按钮7) and the About box
//   (按钮9, closed again with Return), 20 clicks per second. Afterwards the
//   program still runs and answers, every player has ended (one feeder
//   thread per sounding clip, so the thread count is back at its start),
//   resident memory is flat between quiet moments, and the server saw no
//   underrun storm (those two without a sanitizer). SFX_SOAK_SECONDS sets the length (25 s unless set),
//   SFX_SOAK_RESTART_EVERY kills and restarts the server every that many
//   seconds (never unless set); tests/soak/run-soak runs the long one.
// - 200 clips at once: the monitor's level rises as they are added, and one
//   stop silences them all.
// - The longest clip clicked 240 times at 20 per second: every click sounds,
//   and the voices share one copy of the clip, so resident memory stays
//   under 300 MB (without a sanitizer).
// - 400 clicks at 100 per second across the buttons of clips that outlast
//   them: every click starts a player.
// - 600 voices, then a stop: resident memory comes back near its start. (Counting players that are alive at
//   the end only works with clips that are still sounding then.)
//
// Figures go to standard output, for the long run's report.
#include "support/board_on_own_server.h"
#include "support/eventually.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sound_check::MonitorRecorder;
using Clock = MonitorRecorder::Clock;

constexpr auto kClickPeriod = 50ms;  // 20 clicks per second

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer, memory and timing are the sanitizer's: its allocator
// keeps freed memory in quarantine, shadow memory grows with every address
// touched, and the mixing runs several times slower (ThreadSanitizer: a
// storm of underruns on any machine). There its leak and race reports take
// the place of the memory and underrun checks; the figures still print.
constexpr bool kPlainBuild = false;
#else
constexpr bool kPlainBuild = true;
#endif

const bool kOnPulseAudio = std::string(std::getenv("SFX_SERVER") ? std::getenv("SFX_SERVER") : "") == "pulseaudio";

std::chrono::seconds seconds_from(const char* variable, std::chrono::seconds fallback) {
    const char* value = std::getenv(variable);
    return value ? std::chrono::seconds(std::atol(value)) : fallback;
}

// Audible gaps as the server sees them: at debug level PulseAudio logs
// "... underrun of '<stream>'" each time a playing stream runs dry (not when
// a stream starts, nor when it is corked). The log level is raised at run
// time through the server's command socket; PipeWire has no such log, so
// there nothing is counted.
class UnderrunLog {
public:
    // After each start of the server: its log begins afresh.
    void follow() {
        if (!kOnPulseAudio) return;
        const std::string socket = "PULSE_SERVER=" + test::kOwnServer;
        const std::string runtime = "PULSE_RUNTIME_PATH=" + test::kOwnServerDir + "/run";
        ASSERT_EQ(std::system((socket + " pactl load-module module-cli-protocol-unix >/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((runtime + " pacmd set-log-level 4 >/dev/null").c_str()), 0);
    }
    // Before each stop of the server: what its log holds so far.
    void take_in() { counted_ += in_log(); }
    std::size_t count() const { return counted_ + in_log(); }

private:
    std::size_t in_log() const {
        if (!kOnPulseAudio) return 0;
        std::ifstream log(test::kOwnServerDir + "/pa.log");
        std::size_t n = 0;
        for (std::string line; std::getline(log, line);)
            if (line.find("underrun of '") != std::string::npos) ++n;
        return n;
    }

    std::size_t counted_ = 0;
};

class BoardUnderLoad : public test::BoardOnOwnServer {
protected:
    void SetUp() override {
        test::own_server("start");
        underruns_.follow();
        start_board();
        first_click(true);
    }

    UnderrunLog underruns_;
};

TEST_F(BoardUnderLoad, RandomClicksStopAndAboutAtTwentyPerSecond) {
    const auto length = seconds_from("SFX_SOAK_SECONDS", 25s);
    const auto restart_every = seconds_from("SFX_SOAK_RESTART_EVERY", 0s);
    // Quiet moments (stop, every player ended) at which resident memory is
    // compared: the first after the allocator and Qt's caches have warmed up.
    const auto quiet_every = std::max(std::chrono::seconds(length / 5), 5s);

    const std::vector<std::string> clip_buttons = test::clip_buttons_lasting(0, 1000);
    std::mt19937 random(20261218);
    std::uniform_int_distribution<std::size_t> any_clip(0, clip_buttons.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);

    long clicks = 0, clip_clicks = 0, stops = 0, about_boxes = 0, restarts = 0;
    int peak_players = 0;
    long peak_rss = 0;
    std::vector<long> quiet_rss;
    const auto begin = Clock::now();
    auto next_click = begin;
    auto next_quiet = begin + quiet_every;
    auto next_restart = restart_every.count() > 0 ? begin + restart_every : Clock::time_point::max();

    while (Clock::now() < begin + length) {
        if (Clock::now() >= next_quiet) {
            quick_click(main_, kStopButton);
            ASSERT_TRUE(players_end()) << "players left after the stop at " << clicks << " clicks";
            quiet_rss.push_back(test::status_kb(board_, "VmRSS"));
            next_quiet += quiet_every;
            next_click = Clock::now();
        }
        if (Clock::now() >= next_restart) {
            underruns_.take_in();
            test::own_server("stop");
            // Clicks while the server is gone are taken and silent.
            for (int i = 0; i < 10; ++i) quick_click(main_, clip_buttons[any_clip(random)]), ++clicks, ++clip_clicks;
            test::own_server("start");
            underruns_.follow();
            EXPECT_TRUE(heard(kLongClip)) << "the first click after server restart " << restarts + 1 << " is heard";
            ++clicks, ++clip_clicks, ++restarts;
            next_restart += restart_every;
            next_click = Clock::now();
        }

        const int pick = percent(random);
        if (pick < 3) {
            quick_click(main_, kStopButton);
            ++stops;
        } else if (pick < 5) {
            ASSERT_TRUE(about_box_comes_and_goes(main_))
                << "the About box did not come and go at " << clicks << " clicks";
            ++about_boxes;
        } else {
            quick_click(main_, clip_buttons[any_clip(random)]);
            ++clip_clicks;
        }
        ++clicks;
        ASSERT_TRUE(still_runs()) << "the program ended after " << clicks << " clicks";
        peak_players = std::max(peak_players, players());
        peak_rss = std::max(peak_rss, test::status_kb(board_, "VmRSS"));

        // Keep the rate, but never make up for a slow click with a burst.
        next_click = std::max(next_click + kClickPeriod, Clock::now());
        std::this_thread::sleep_until(next_click);
    }
    const double seconds_run = std::chrono::duration<double>(Clock::now() - begin).count();

    quick_click(main_, kStopButton);
    EXPECT_TRUE(players_end()) << "every player ends after the last stop";
    const int threads_at_end = threads();
    EXPECT_EQ(threads_at_end, threads_at_start_) << "threads back where they started";
    EXPECT_TRUE(about_box_comes_and_goes(main_)) << "the window still answers";
    quiet_rss.push_back(test::status_kb(board_, "VmRSS"));
    const std::size_t underruns = underruns_.count();

    std::printf("soak figures (%s):\n", kOnPulseAudio ? "PulseAudio" : "PipeWire");
    std::printf("  run: %.0f s, %ld clicks (%.1f per second): %ld clips, %ld stops, %ld About boxes\n", seconds_run,
                clicks, clicks / seconds_run, clip_clicks, stops, about_boxes);
    std::printf("  server restarts survived: %ld\n", restarts);
    std::printf("  peak players at once: %d\n", peak_players);
    std::printf("  threads: %d before the first click, %d after it, %d at the end\n", threads_before_first_click_,
                threads_at_start_, threads_at_end);
    std::printf("  resident memory at quiet moments (MB):");
    for (long kb : quiet_rss) std::printf(" %.1f", kb / 1024.0);
    std::printf("\n  peak resident memory: %.1f MB (VmHWM %.1f MB)\n", peak_rss / 1024.0,
                test::status_kb(board_, "VmHWM") / 1024.0);
    if (kOnPulseAudio) std::printf("  underruns seen by the server: %zu\n", underruns);

    if (kPlainBuild) {
        // Between the first quiet moment and the last, memory may move by
        // what the allocator keeps for reuse, not grow with the clicks.
        ASSERT_GE(quiet_rss.size(), 2u);
        EXPECT_LT(quiet_rss.back() - quiet_rss.front(), 16 * 1024) << "resident memory grew over the soak (kB)";
        // A loaded machine (a CI runner, ctest's other tests beside) misses
        // a deadline now and then; a storm is a gap every second.
        EXPECT_LT(underruns, static_cast<std::size_t>(seconds_run)) << "underrun storm";
    }

    ends_on_escape();
}

TEST_F(BoardUnderLoad, TheLongestClipClickedTwoHundredFortyTimesSharesOneCopy) {
    constexpr int kClicks = 240;
    constexpr long kResidentBoundKb = 300 * 1024;
    const long resident_before = test::status_kb(board_, "VmRSS");
    auto next_click = Clock::now();
    for (int i = 0; i < kClicks; ++i) {
        quick_click(main_, kLongClip);
        next_click = std::max(next_click + kClickPeriod, Clock::now());
        std::this_thread::sleep_until(next_click);
    }
    // The clip plays 85 s: every voice still sounds.
    EXPECT_TRUE(test::eventually([&] { return players() == kClicks; }, 10s)) << players() << " players";
    const long resident = test::status_kb(board_, "VmRSS");
    const long peak = test::status_kb(board_, "VmHWM");
    std::printf(
        "%d clicks of the longest clip (%s): resident memory %.1f MB before, %.1f MB with every voice "
        "sounding, peak %.1f MB; %.0f kB a voice\n",
        kClicks, kOnPulseAudio ? "PulseAudio" : "PipeWire", resident_before / 1024.0, resident / 1024.0, peak / 1024.0,
        double(resident - resident_before) / kClicks);
    if (kPlainBuild) {
        EXPECT_LT(peak, kResidentBoundKb) << "peak resident memory (kB)";
    }
    quick_click(main_, kStopButton);
    EXPECT_TRUE(players_end()) << "every player ends after the stop";
    ends_on_escape();
}

TEST_F(BoardUnderLoad, EveryClickAtAHundredPerSecondAcrossButtonsStartsAPlayer) {
    constexpr int kClicks = 400;
    constexpr auto kFastPeriod = 10ms;
    // Clips that outlast every click, so each player is still there to count.
    const std::vector<std::string> buttons = test::clip_buttons_lasting(12, 1000);
    std::mt19937 random(20261219);
    std::uniform_int_distribution<std::size_t> any(0, buttons.size() - 1);
    auto next_click = Clock::now();
    for (int i = 0; i < kClicks; ++i) {
        quick_click(main_, buttons[any(random)]);
        next_click = std::max(next_click + kFastPeriod, Clock::now());
        std::this_thread::sleep_until(next_click);
    }
    EXPECT_TRUE(test::eventually([&] { return players() == kClicks; }, 10s))
        << players() << " players for " << kClicks << " clicks";
    quick_click(main_, kStopButton);
    EXPECT_TRUE(players_end()) << "every player ends after the stop";
    ends_on_escape();
}

// Many voices at once, then a stop: once every player has ended and a few
// seconds have passed, resident memory is back near where it started (the
// figure is the benchmark's; the bound here is generous).
TEST_F(BoardUnderLoad, MemoryComesBackAfterManyVoicesAndAStop) {
    constexpr int kClicks = 600;
    const std::vector<std::string> buttons = test::clip_buttons_lasting(12, 1000);
    std::this_thread::sleep_for(3s);
    const long before = test::status_kb(board_, "VmRSS");
    auto next_click = Clock::now();
    for (int i = 0; i < kClicks; ++i) {
        quick_click(main_, buttons[static_cast<std::size_t>(i) % buttons.size()]);
        next_click = std::max(next_click + 10ms, Clock::now());
        std::this_thread::sleep_until(next_click);
    }
    EXPECT_TRUE(test::eventually([&] { return players() == kClicks; }, 10s)) << players() << " players";
    const long sounding = test::status_kb(board_, "VmRSS");
    quick_click(main_, kStopButton);
    EXPECT_TRUE(players_end()) << "every player ends after the stop";
    std::this_thread::sleep_for(5s);
    const long after = test::status_kb(board_, "VmRSS");
    std::printf("%d voices (%s): resident memory %.1f MB before, %.1f MB sounding, %.1f MB 5 s after the stop\n",
                kClicks, kOnPulseAudio ? "PulseAudio" : "PipeWire", before / 1024.0, sounding / 1024.0, after / 1024.0);
    if (kPlainBuild) {
        EXPECT_LT(after, before * 3 / 2) << "resident memory (kB) after the stop, against " << before << " before";
    }
    ends_on_escape();
}

TEST_F(BoardUnderLoad, TwoHundredClipsAreHeardTogetherAndOneStopSilencesThem) {
    constexpr int kClips = 200;
    // Clips that outlast all 200 clicks, even on a slow machine, without the
    // longest ones' memory (each player copies its clip).
    const std::vector<std::string> long_clips = test::clip_buttons_lasting(20, 35);
    MonitorRecorder recorder;
    recorder.start();

    // The level right after 1, 10 and 200 clicks.
    std::vector<double> levels;
    const auto level_now = [&] {
        std::this_thread::sleep_for(400ms);
        const auto heard = recorder.frames_between(Clock::now() - 300ms, Clock::now());
        const auto windows = sound_check::rms_per_window(sound_check::Audio{heard, 2}, MonitorRecorder::kRate / 50);
        double sum = 0;
        for (double w : windows) sum += w;
        levels.push_back(windows.empty() ? 0.0 : sum / windows.size());
    };
    for (int i = 1; i <= kClips; ++i) {
        // 50 clicks per second: sent without a pause, a few of the 200
        // clicks did not arrive (193 once).
        quick_click(main_, long_clips[static_cast<std::size_t>(i) % long_clips.size()]);
        std::this_thread::sleep_for(20ms);
        if (i == 1 || i == 10 || i == kClips) level_now();
    }
    EXPECT_EQ(players(), kClips) << "every clip sounds, each on a feeder of its own";
    EXPECT_GT(levels[1], levels[0]) << "10 clips are louder than one";
    EXPECT_GT(levels[2], levels[1]) << "200 clips are louder than 10";

    // The server's period: what a stream holds ahead of the sink plus the
    // sink's own latency, as the server reports them for the engine's
    // streams (pipewire-pulse reports none).
    const std::string latency = test::shell_output(
        "PULSE_SERVER=" + test::kOwnServer +
        " pactl list sink-inputs | awk '/Buffer Latency|Sink Latency/ {s += $3} "
        "/Sink Input #/ {n++} END {if (s) printf \"%.1f ms\", s / n / 1000; else printf \"not reported\"}'");

    // From before the click: the figure includes its way through xdotool,
    // the X server and Qt.
    const auto stopped = Clock::now();
    quick_click(main_, kStopButton);
    std::this_thread::sleep_for(1s);
    recorder.stop();
    // Silence from the first 1 ms window after which all stay below the
    // threshold.
    const auto after = recorder.frames_between(stopped, stopped + 1s);
    const auto windows = sound_check::rms_per_window(sound_check::Audio{after, 2}, MonitorRecorder::kRate / 1000);
    std::size_t silent_from = windows.size();
    while (silent_from > 0 && windows[silent_from - 1] < kSilence) --silent_from;
    std::printf(
        "200 clips (%s): level %.3f / %.3f / %.3f after 1 / 10 / 200 clicks; stop to silence %zu ms; "
        "server period %s\n",
        kOnPulseAudio ? "PulseAudio" : "PipeWire", levels[0], levels[1], levels[2], silent_from, latency.c_str());
    // Generous for a loaded 2-core machine under a sanitizer: the click
    // still has to reach the program through the X server.
    EXPECT_LT(silent_from, 500u) << "the stop does not silence the 200 clips (ms until silence)";
    EXPECT_TRUE(players_end()) << "every player ends after the stop";

    ends_on_escape();
}

}  // namespace
