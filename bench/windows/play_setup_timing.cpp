// The play command's set-up on Windows (run under Wine by
// bench/run-wine-benchmarks): the same clips and figures as
// bench/play_setup_bench.cpp, on the fake output and on the WINMM backend.
// Google Benchmark has no Windows build here, so each figure is the mean of
// a fixed number of timed calls, with the slowest beside it.
//
// argv[1] names the server the WINMM output plays into, for the table.
#include "audio/output.h"
#include "bench/figures.h"
#include "bench/setup_clips.h"
#include "player/commands.h"
#include "player/host.h"
#include "player/wav_parse.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both the number of rounds and the divisor of every mean, so changing it keeps the means
// comparable but gives the slowest round more or fewer chances to show.
constexpr int kRounds = 200;

struct Timing {
    double mean_us = 0, slowest_us = 0;
};

double us_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Only timed() runs between the two clock readings; after() undoes its effect off the clock, so
// every round starts from the same state. Each round adds its share to the mean: 200 rounds of 50
// us add 0.25 us each and give 50 us.
template <typename Timed, typename After>
Timing time_rounds(Timed timed, After after) {
    Timing t;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = Clock::now();
        timed();
        const double us = us_since(start);
        t.mean_us += us / kRounds;
        t.slowest_us = std::max(t.slowest_us, us);
        after();
    }
    return t;
}

// Polls every 20 us with no time limit, so it returns only once the host lists no player.
void wait_until_no_player(player::Host& host) {
    while (host.players_listed() > 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
}

void on_done(void*, audio::BufferHeader*) {}

Timing device_open(audio::Backend backend) {
    audio::use_backend(backend);
    const auto format =
        player::parse_wav(bench::wav_of(bench::shortest()), bench::wav_length(bench::shortest()))->format;
    audio::Device* device = nullptr;
    // Both lambdas share `device` by reference: open fills it in and close takes it, so each round
    // must close its device before the next open overwrites the pointer.
    return time_rounds([&] { audio::open(&device, format, on_done, nullptr); }, [&] { audio::close(device); });
}

Timing play_command(player::Host& host, audio::Backend backend, std::span<const std::uint8_t> set) {
    audio::use_backend(backend);
    // One untimed play and stop after the backend is chosen keeps any first-use cost out of the
    // figures, and the wait lets round one start with no player listed.
    player::play(player::ByteSet{bench::shortest()});
    player::stop();
    wait_until_no_player(host);
    return time_rounds([&] { player::play(player::ByteSet{set}); },
                       [&] {
                           player::stop();
                           wait_until_no_player(host);
                       });
}

std::string us(const Timing& t) { return bench::format("%.1f us", t.mean_us); }
std::string slowest(const Timing& t) { return bench::format("%.1f us", t.slowest_us); }
// The mean in milliseconds is also the fraction of the 1 ms goal: 250 us prints 0.25.
std::string against_goal(const Timing& t) { return bench::format("goal < 1 ms: %.2f of it", t.mean_us / 1000); }

}  // namespace

int main(int argc, char** argv) {
    const std::string s = argc > 1 ? argv[1] : "Wine";
    player::Host host({.unchanging_sounds = bench::both_clips(), .longest_samples = bench::kLongestSamples});
    // Comes before any timing, so without a device even the fake output goes unmeasured and the
    // exit status is 1.
    if (audio::device_count() == 0) {
        bench::row(s, "play command set-up", "failed: Wine found no output device");
        return 1;
    }
    // All six measurements finish before the first result row is printed, so no output falls
    // between them.
    const auto fake_short = play_command(host, audio::Backend::Fake, bench::shortest());
    const auto fake_long = play_command(host, audio::Backend::Fake, bench::longest());
    const auto winmm_short = play_command(host, audio::Backend::System, bench::shortest());
    const auto winmm_long = play_command(host, audio::Backend::System, bench::longest());
    const auto open_fake = device_open(audio::Backend::Fake);
    const auto open_winmm = device_open(audio::Backend::System);

    bench::row(s, "play command, shortest clip, fake output (mean)", us(fake_short));
    bench::row(s, "play command, longest clip, fake output (mean)", us(fake_long), against_goal(fake_long));
    bench::row(s, "play command, shortest clip, WINMM (mean)", us(winmm_short));
    bench::row(s, "play command, longest clip, WINMM (mean)", us(winmm_long), against_goal(winmm_long));
    // A lone slow round hardly moves a mean: one of 2000 us among 200 adds just 10 us to it, but
    // it shows here in full.
    bench::row(s, "  slowest single click, longest clip, fake output / WINMM",
               slowest(fake_long) + " / " + slowest(winmm_long), "goal < 1 ms on every click");
    bench::row(s, "  device open, fake / WINMM", us(open_fake) + " / " + us(open_winmm));
    host.shutdown_stop();
    return 0;
}
