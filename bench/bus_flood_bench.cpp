// A flood on the session bus: build/sfxboard on an Xvfb, a session bus and
// the private sound server of the benchmark's own, sent thousands of Play
// calls by clients that do not wait for the answers, while a probe reads the
// Buttons property (answered by the GUI thread) every 50 ms. For each flood:
// what the calls came to, how long they took to be answered, the window's
// longest silence (the slowest probe), the board's peak threads and resident
// memory, and both again once the stop button has run and the board has
// been quiet a while.
#include "bench/board_on_bus.h"
#include "bench/figures.h"
#include "bench/private_server.h"
#include "support/board_under_x.h"
#include "support/bus_flood.h"
#include "support/session_bus.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kBusName = SFX_BUS_NAME;
const std::string kObjectPath = test::object_path_of(kBusName);
const std::string kInterface = kBusName + ".Board";

constexpr auto kProbeEvery = 50ms;
constexpr auto kQuiet = 5s;  // after the stop, before memory is read again

struct Flood {
    const char* name;
    int button, clients, calls, in_flight;
};
constexpr Flood kFloods[] = {
    {"5 clients × 2,000 Play(27), 100 in flight each", 27, 5, 2000, 100},
    {"4 clients × 1,000 Play(70), all sent at once", 70, 4, 1000, 1000},
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The board watched from outside while a flood runs: its threads and
// resident memory at their peaks, and the window's slowest answer.
class Watch {
public:
    Watch(pid_t board, const std::string& address)
        : board_(board),
          probe_(address,
                 {kBusName, kObjectPath, "org.freedesktop.DBus.Properties", "Get", {}, {{kInterface, "Buttons"}}}) {
        prober_ = std::thread([this] { probe(); });
        sampler_ = std::thread([this] { sample(); });
    }
    ~Watch() { finish(); }
    void finish() {
        done_ = true;
        if (prober_.joinable()) prober_.join();
        if (sampler_.joinable()) sampler_.join();
    }

    double longest_silence_ms() const { return longest_; }
    int probes() const { return probes_; }
    int unanswered() const { return unanswered_; }
    int peak_threads() const { return peak_threads_; }
    long peak_rss_kb() const { return peak_rss_; }

private:
    void probe() {
        while (!done_) {
            const auto asked = Clock::now();
            const auto took = probe_.round_trip(30s);
            ++probes_;
            if (!took) ++unanswered_;
            longest_ = std::max(longest_, ms(Clock::now() - asked));
            std::this_thread::sleep_for(kProbeEvery);
        }
    }
    void sample() {
        while (!done_) {
            peak_threads_ = std::max(peak_threads_, test::thread_count(board_));
            peak_rss_ = std::max(peak_rss_, test::status_kb(board_, "VmRSS"));
            std::this_thread::sleep_for(10ms);
        }
    }

    const pid_t board_;
    test::BusProbe probe_;
    std::atomic<bool> done_{false};
    double longest_ = 0;
    int probes_ = 0, unanswered_ = 0;
    int peak_threads_ = 0;
    long peak_rss_ = 0;
    std::thread prober_, sampler_;
};

std::string mib(long kb) { return bench::format("%.1f MiB", double(kb) / 1024.0); }

}  // namespace

int main(int argc, char** argv) {
    bench::PrivateServer server(argc, argv, SFX_PULSE_SCRIPT, SFX_BENCH_DIR "/bus-flood-server");
    bench::BoardOnBus on_bus;
    if (!on_bus.start()) return 1;
    test::SessionBus& bus = on_bus.bus;
    test::BoardOnX& hands = on_bus.hands;
    const pid_t board = on_bus.board;
    const std::string main_window = on_bus.main_window;
    // The first click brings up the engine's threads, which stay.
    hands.quick_click(main_window, "按钮70");
    std::this_thread::sleep_for(2s);
    const std::string name = server.name();
    bench::row(name, "board before the floods: threads, resident",
               std::to_string(test::thread_count(board)) + ", " + mib(test::status_kb(board, "VmRSS")));

    for (const Flood& f : kFloods) {
        const int threads_before = test::thread_count(board);
        const long rss_before = test::status_kb(board, "VmRSS");
        Watch watch(board, bus.address());
        const auto from = Clock::now();
        const test::FloodAnswers answers = test::flood(
            bus.address(), {kBusName, kObjectPath, kInterface, "Play", f.button, {}}, f.clients, f.calls, f.in_flight);
        const double answered_ms = ms(Clock::now() - from);
        std::this_thread::sleep_for(1s);
        watch.finish();

        hands.quick_click(main_window, "按钮7");
        std::this_thread::sleep_for(kQuiet);
        const int threads_after = test::thread_count(board);
        const long rss_after = test::status_kb(board, "VmRSS");

        const std::string flood = f.name;
        bench::row(name, flood + ": answers", answers.text(), bench::format("all answered in %.0f ms", answered_ms));
        bench::row(name, flood + ": window's longest silence",
                   bench::format("%.0f ms", watch.longest_silence_ms()) + " (" + std::to_string(watch.probes()) +
                       " probes, " + std::to_string(watch.unanswered()) + " unanswered)",
                   "goal < 200 ms");
        bench::row(name, flood + ": peak threads, peak resident",
                   std::to_string(watch.peak_threads()) + ", " + mib(watch.peak_rss_kb()),
                   "before: " + std::to_string(threads_before) + ", " + mib(rss_before));
        bench::row(name, flood + ": threads, resident 5 s after the stop button",
                   std::to_string(threads_after) + ", " + mib(rss_after));
    }
    kill(board, SIGTERM);
    waitpid(board, nullptr, 0);
    return 0;
}
