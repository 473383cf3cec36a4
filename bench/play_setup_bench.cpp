// How long the play command takes to set a wave player up, for the shortest
// and the longest clip of the board (30,000 and 3,760,000 bytes of 11025 Hz
// stereo 16-bit samples), on the fake output and on the sound server: the
// whole command, and its parts (parse, sample copy, buffer block, device
// open) one by one.
//
// The command returns before anything is heard; what it costs is what the
// GUI thread waits for on each click. Between iterations the players are
// stopped and the list waited empty, outside the timed region, so feeder
// threads never pile up. Before the benchmarks, the two clicks no freed
// sample copy can serve are timed once: the process's first click of the
// longest clip, after the spare is primed as the program's start primes it,
// and a second one while the first still plays, served by the spare the
// first one's feeder warmed.
#include "audio/output.h"
#include "bench/figures.h"
#include "bench/private_server.h"
#include "bench/setup_clips.h"
#include "player/commands.h"
#include "player/host.h"
#include "player/sample_copy.h"
#include "player/wav_parse.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using bench::longest;
using bench::shortest;
using bench::wav_length;
using bench::wav_of;

// What the player allocates per click besides the sample copy: 20 buffer
// headers and 20 buffers of 15,360 bytes.
constexpr std::size_t kBlockBytes = 307'840;
constexpr int kBuffers = 20;

player::Host* g_host = nullptr;

// A feeder frees its player's parts just after it unlists the player: the
// short pause lets the freed sample copy be back before the next click.
void wait_until_no_player() {
    while (g_host->players_listed() > 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

// Pages this process touched for the first time, so far: each one costs a
// fault and a page of zeroing.
long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Parse(benchmark::State& state, const std::vector<std::uint8_t>* set) {
    for (auto _ : state) {
        auto sound = player::parse_wav(wav_of(*set), wav_length(*set));
        benchmark::DoNotOptimize(sound);
    }
}

void BM_CopySamples(benchmark::State& state, const std::vector<std::uint8_t>* set) {
    const auto sound = *player::parse_wav(wav_of(*set), wav_length(*set));
    for (auto _ : state) {
        auto* copy = player::copy_samples(sound.samples, sound.sample_length);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        player::free_samples(copy, sound.sample_length);
    }
}

void BM_BufferBlock(benchmark::State& state) {
    for (auto _ : state) {
        auto* block = static_cast<std::uint8_t*>(std::calloc(1, kBlockBytes));
        auto* headers = reinterpret_cast<audio::BufferHeader*>(block);
        for (int i = 0; i < kBuffers; ++i) {
            headers[i].data = block + kBuffers * sizeof(audio::BufferHeader) + i * 15360;
            headers[i].length = 15360;
        }
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
        std::free(block);
    }
}

void on_done(void*, audio::BufferHeader*) {}

// Open only; the close is untimed. On the server the format's stream is
// made once before the loop, as the first click of a format makes it.
void BM_DeviceOpen(benchmark::State& state, audio::Backend backend) {
    audio::use_backend(backend);
    const auto format = player::parse_wav(wav_of(shortest()), wav_length(shortest()))->format;
    audio::Device* device = nullptr;
    if (audio::open(&device, format, on_done, nullptr) != audio::Result::Ok) {
        state.SkipWithError("no device");
        return;
    }
    audio::close(device);
    for (auto _ : state) {
        const auto start = Clock::now();
        audio::open(&device, format, on_done, nullptr);
        state.SetIterationTime(seconds_since(start));
        audio::close(device);
    }
}

// The first open of a format not heard before: the engine makes its server
// stream and waits until the server has it ready. Each iteration a new rate.
void BM_DeviceOpenNewFormat(benchmark::State& state) {
    audio::use_backend(audio::Backend::Pulse);
    static std::uint32_t rate = 8000;
    for (auto _ : state) {
        ++rate;
        const audio::PcmFormat format{audio::kFormatPcm, 2, rate, rate * 4, 4, 16};
        audio::Device* device = nullptr;
        const auto start = Clock::now();
        const auto result = audio::open(&device, format, on_done, nullptr);
        state.SetIterationTime(seconds_since(start));
        if (result != audio::Result::Ok) {
            state.SkipWithError("no device");
            return;
        }
        audio::close(device);
    }
}

// The slowest single play command of each benchmark, over all its runs
// (Google Benchmark reports only the last run's counters).
std::map<std::string, double> g_slowest_us;

void BM_PlayCommand(benchmark::State& state, audio::Backend backend, const std::vector<std::uint8_t>* set,
                    const std::string& name) {
    audio::use_backend(backend);
    if (audio::device_count() == 0) {
        state.SkipWithError("no device");
        return;
    }
    // The format's stream exists, as after the first click.
    player::play(player::ByteSet{shortest()});
    player::stop();
    wait_until_no_player();
    long faults = 0;
    double& slowest_us = g_slowest_us[name];
    for (auto _ : state) {
        const long faults_before = minor_faults();
        const auto start = Clock::now();
        const int accepted = player::play(player::ByteSet{*set});
        const double seconds = seconds_since(start);
        state.SetIterationTime(seconds);
        slowest_us = std::max(slowest_us, seconds * 1e6);
        faults += minor_faults() - faults_before;
        if (accepted != 1) {
            state.SkipWithError("play command refused the clip");
            break;
        }
        player::stop();
        wait_until_no_player();
    }
    state.counters["page_faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

// One play command of the longest clip on the fake output: microseconds,
// and the page faults it took.
std::pair<double, long> timed_long_click() {
    const long faults_before = minor_faults();
    const auto start = Clock::now();
    player::play(player::ByteSet{longest()});
    return {seconds_since(start) * 1e6, minor_faults() - faults_before};
}

// Clicks come this far apart at the soak test's 20 a second; by the second
// click the first one's feeder has warmed the next spare. The first click
// waits as long after the priming: on a core that has idled the copy takes
// about 0.7 ms, against 0.4 ms straight after the priming.
constexpr std::chrono::milliseconds kClickGap{50};

struct FreshMemoryClicks {
    std::pair<double, long> prime;  // the start's warm-up, on the calling thread
    std::pair<double, long> first;
    std::pair<double, long> overlapping;
};

// The clicks no freed copy can serve, run before anything else: the spare
// primed for the longest clip as the program's start does, the process's
// first click of that clip, and a second one while the first still plays.
FreshMemoryClicks fresh_memory_clicks() {
    audio::use_backend(audio::Backend::Fake);
    const std::uint32_t longest_samples = player::parse_wav(wav_of(longest()), wav_length(longest()))->sample_length;
    FreshMemoryClicks clicks;
    const long faults_before = minor_faults();
    const auto start = Clock::now();
    player::prime_spare(longest_samples);
    clicks.prime = {seconds_since(start) * 1e6, minor_faults() - faults_before};
    std::this_thread::sleep_for(kClickGap);
    clicks.first = timed_long_click();
    std::this_thread::sleep_for(kClickGap);
    clicks.overlapping = timed_long_click();
    player::stop();
    wait_until_no_player();
    return clicks;
}

// Keeps each run's mean time per iteration for the table at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    TableReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) {
                means_us[run.run_name.function_name] = run.GetAdjustedRealTime();
                if (auto it = run.counters.find("page_faults"); it != run.counters.end())
                    page_faults[run.run_name.function_name] = it->second;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> means_us;
    std::map<std::string, double> page_faults;
};

void register_benchmarks() {
    const auto us = benchmark::kMicrosecond;
    for (auto [label, set] : {std::pair{"short", &shortest()}, std::pair{"long", &longest()}}) {
        benchmark::RegisterBenchmark((std::string("parse/") + label).c_str(), BM_Parse, set)->Unit(us);
        benchmark::RegisterBenchmark((std::string("copy_samples/") + label).c_str(), BM_CopySamples, set)->Unit(us);
    }
    benchmark::RegisterBenchmark("buffer_block", BM_BufferBlock)->Unit(us);
    benchmark::RegisterBenchmark("device_open/fake", BM_DeviceOpen, audio::Backend::Fake)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("device_open/pulse", BM_DeviceOpen, audio::Backend::Pulse)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("device_open_new_format/pulse", BM_DeviceOpenNewFormat)
        ->UseManualTime()->Iterations(20)->Unit(us);
    for (auto [name, backend] : {std::pair{"fake", audio::Backend::Fake}, std::pair{"pulse", audio::Backend::Pulse}}) {
        for (auto [label, set] : {std::pair{"short", &shortest()}, std::pair{"long", &longest()}}) {
            const std::string benchmark_name = std::string("play_command/") + name + "/" + label;
            benchmark::RegisterBenchmark(benchmark_name.c_str(), BM_PlayCommand, backend, set, benchmark_name)
                ->UseManualTime()->MinTime(0.2)->Unit(us);
        }
    }
}

// --keep-freed-memory: the allocator keeps what players free instead of
// handing it back to the kernel, so the next click's sample copy lands in
// pages already mapped. Shows what the page faults of a fresh copy cost.
constexpr const char* kKeepFreedMemory = "--keep-freed-memory";

bool keep_freed_memory(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kKeepFreedMemory) == 0) return true;
    return false;
}

// Our own options go to the server and here, the rest to Google Benchmark.
std::vector<char*> benchmark_arguments(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
        if (std::strncmp(argv[i], "--server-", 9) != 0 && std::strcmp(argv[i], kKeepFreedMemory) != 0)
            rest.push_back(argv[i]);
    return rest;
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrivateServer server(argc, argv, SFX_PULSE_SCRIPT, SFX_BENCH_DIR "/play-setup-server");
    const bool keep = keep_freed_memory(argc, argv);
    if (keep) {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
    player::Host host;
    g_host = &host;
    const FreshMemoryClicks fresh = fresh_memory_clicks();

    auto rest = benchmark_arguments(argc, argv);
    int rest_count = static_cast<int>(rest.size());
    benchmark::Initialize(&rest_count, rest.data());
    register_benchmarks();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto us = [&](const std::string& name) {
        auto it = reporter.means_us.find(name);
        return it == reporter.means_us.end() ? std::string("-") : bench::format("%.1f us", it->second);
    };
    auto against_goal = [&](const std::string& name) {
        auto it = reporter.means_us.find(name);
        return it == reporter.means_us.end() ? std::string() : bench::format("goal < 1 ms: %.2f of it", it->second / 1000);
    };
    auto page_faults = [&](const std::string& name) {
        auto it = reporter.page_faults.find(name);
        return it == reporter.page_faults.end() ? std::string("-") : bench::format("%.0f", it->second);
    };
    auto slowest = [&](const std::string& name) {
        auto it = g_slowest_us.find(name);
        return it == g_slowest_us.end() ? std::string("-") : bench::format("%.1f us", it->second);
    };
    const std::string& s = server.name();
    if (keep) {
        bench::row(s, "play command, longest clip, fake output, freed memory kept (mean)",
                   us("play_command/fake/long"), against_goal("play_command/fake/long"));
        bench::row(s, "play command, longest clip, server, freed memory kept (mean)",
                   us("play_command/pulse/long"), against_goal("play_command/pulse/long"));
        return 0;
    }
    bench::row(s, "play command, shortest clip, fake output (mean)", us("play_command/fake/short"));
    bench::row(s, "play command, longest clip, fake output (mean)", us("play_command/fake/long"),
               against_goal("play_command/fake/long"));
    bench::row(s, "play command, shortest clip, server (mean)", us("play_command/pulse/short"));
    bench::row(s, "play command, longest clip, server (mean)", us("play_command/pulse/long"),
               against_goal("play_command/pulse/long"));
    bench::row(s, "  slowest single click, longest clip, fake output / server",
               slowest("play_command/fake/long") + " / " + slowest("play_command/pulse/long"), "goal < 1 ms on every click");
    auto click = [](const std::pair<double, long>& c) {
        return bench::format("%.1f us", c.first) + bench::format(", %.0f page faults", double(c.second));
    };
    bench::row(s, "  spare primed for the longest clip at the start (GUI thread)", click(fresh.prime));
    bench::row(s, "  first click of the longest clip in the process, 50 ms later, fake output", click(fresh.first),
               "goal < 1 ms on every click");
    bench::row(s, "  the same clicked again 50 ms later, while the first plays", click(fresh.overlapping));
    bench::row(s, "  parse, shortest / longest", us("parse/short") + " / " + us("parse/long"));
    bench::row(s, "  sample copy, shortest / longest", us("copy_samples/short") + " / " + us("copy_samples/long"));
    bench::row(s, "  buffer block (307,840 bytes)", us("buffer_block"));
    bench::row(s, "  device open, fake / server", us("device_open/fake") + " / " + us("device_open/pulse"));
    bench::row(s, "  page faults per play command, longest clip", page_faults("play_command/fake/long"));
    bench::row(s, "  device open, first of a format (stream made)", us("device_open_new_format/pulse"),
               "a stream opened per sound would pay this on every click");
    return 0;
}
