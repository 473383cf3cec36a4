// How long the play command takes to set a wave player up, for the shortest
// and the longest clip of the board (30,000 and 3,760,000 bytes of 11025 Hz
// stereo 16-bit samples), on the fake output and on the sound server: the
// whole command, and its parts (parse, sample copy, buffer block, device
// open) one by one. The host is set up as the program sets up its own: both
// clips lie in one unchanging block, and a spare is kept for the longest.
//
// The command returns before anything is heard; what it costs is what the
// GUI thread waits for on each click. Between iterations the players are
// stopped and the list waited empty, outside the timed region, so feeder
// threads never pile up. Before the benchmarks, the clicks no sample copy
// let go of can serve are timed once: the host's making of the spare, the
// process's first click of the longest clip and a second one while the
// first still plays, which shares its copy; then 240 clicks of the longest
// clip at 20 a second, every one sounding till the end, with the memory
// they hold.
#include "audio/output.h"
#include "bench/figures.h"
#include "bench/private_server.h"
#include "bench/setup_clips.h"
#include "player/commands.h"
#include "player/host.h"
#include "player/sample_copies.h"
#include "player/wav_parse.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <span>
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

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_Parse(benchmark::State& state, std::span<const std::uint8_t> set) {
    for (auto _ : state) {
        auto sound = player::parse_wav(wav_of(set), wav_length(set));
        benchmark::DoNotOptimize(sound);
    }
}

// A copy no voice shares, into the block the last one let go of.
void BM_CopySamples(benchmark::State& state, std::span<const std::uint8_t> set) {
    const auto sound = *player::parse_wav(wav_of(set), wav_length(set));
    player::SampleCopies copies({}, bench::kLongestSamples);
    for (auto _ : state) {
        const player::SampleCopy* copy = copies.take(sound.samples, sound.sample_length);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        copies.release(copy);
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

// Open only; the close is untimed. On the server the format's group of
// voices is made once before the loop, as the first click of a format makes
// it.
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

// The first open of a format not heard before: the engine makes the
// format's group and its resampler, without a word to the server. Each
// iteration a new rate.
void BM_DeviceOpenNewFormat(benchmark::State& state) {
    audio::use_backend(audio::Backend::System);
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

void BM_PlayCommand(benchmark::State& state, audio::Backend backend, std::span<const std::uint8_t> set,
                    const std::string& name) {
    audio::use_backend(backend);
    if (audio::device_count() == 0) {
        state.SkipWithError("no device");
        return;
    }
    // The format's group exists, as after the first click.
    player::play(player::ByteSet{shortest()});
    player::stop();
    wait_until_no_player();
    long faults = 0;
    double& slowest_us = g_slowest_us[name];
    for (auto _ : state) {
        const long faults_before = minor_faults();
        const auto start = Clock::now();
        const int accepted = player::play(player::ByteSet{set});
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
// click the first one's feeder has made the next spare. The first click
// waits as long after the spare was made, since a core that has idled
// copies more slowly.
constexpr std::chrono::milliseconds kClickGap{50};

// The host as the program makes it, the spare made on the calling thread;
// `made` is what that took.
std::unique_ptr<player::Host> make_host(std::pair<double, long>& made) {
    const long faults_before = minor_faults();
    const auto start = Clock::now();
    auto host = std::make_unique<player::Host>(
        player::HostSettings{.unchanging_sounds = bench::both_clips(), .longest_samples = bench::kLongestSamples});
    made = {seconds_since(start) * 1e6, minor_faults() - faults_before};
    return host;
}

struct FreshMemoryClicks {
    std::pair<double, long> first;
    std::pair<double, long> overlapping;
};

// The process's first click of the longest clip, on the spare made with the
// host, and a second one while the first still plays, which shares its copy.
// Run before anything else.
FreshMemoryClicks fresh_memory_clicks() {
    audio::use_backend(audio::Backend::Fake);
    FreshMemoryClicks clicks;
    std::this_thread::sleep_for(kClickGap);
    clicks.first = timed_long_click();
    std::this_thread::sleep_for(kClickGap);
    clicks.overlapping = timed_long_click();
    player::stop();
    wait_until_no_player();
    return clicks;
}

// Resident memory of this process now, in kB.
long resident_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

constexpr int kRepeatedClicks = 240;

struct RepeatedClicks {
    std::vector<double> us;  // each click's set-up, in order
    long resident_growth_kb = 0;
};

// The longest clip clicked 240 times at 20 a second, every voice sounding
// until the stop at the end: each click's set-up, and what the voices hold.
RepeatedClicks repeated_clicks(audio::Backend backend) {
    audio::use_backend(backend);
    RepeatedClicks clicks;
    if (audio::device_count() == 0) return clicks;
    const long before = resident_kb();
    for (int i = 0; i < kRepeatedClicks; ++i) {
        clicks.us.push_back(timed_long_click().first);
        std::this_thread::sleep_for(kClickGap);
    }
    clicks.resident_growth_kb = resident_kb() - before;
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
    for (auto [label, set] : {std::pair{"short", shortest()}, std::pair{"long", longest()}}) {
        benchmark::RegisterBenchmark((std::string("parse/") + label).c_str(), BM_Parse, set)->Unit(us);
        benchmark::RegisterBenchmark((std::string("copy_samples/") + label).c_str(), BM_CopySamples, set)->Unit(us);
    }
    benchmark::RegisterBenchmark("buffer_block", BM_BufferBlock)->Unit(us);
    benchmark::RegisterBenchmark("device_open/fake", BM_DeviceOpen, audio::Backend::Fake)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("device_open/pulse", BM_DeviceOpen, audio::Backend::System)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("device_open_new_format/pulse", BM_DeviceOpenNewFormat)
        ->UseManualTime()
        ->Iterations(20)
        ->Unit(us);
    for (auto [name, backend] : {std::pair{"fake", audio::Backend::Fake}, std::pair{"pulse", audio::Backend::System}}) {
        for (auto [label, set] : {std::pair{"short", shortest()}, std::pair{"long", longest()}}) {
            const std::string benchmark_name = std::string("play_command/") + name + "/" + label;
            benchmark::RegisterBenchmark(benchmark_name.c_str(), BM_PlayCommand, backend, set, benchmark_name)
                ->UseManualTime()
                ->MinTime(0.2)
                ->Unit(us);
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
    } else {
        player::give_large_blocks_back();
    }
    bench::both_clips();  // made before anything is timed
    std::pair<double, long> host_made;
    const auto host = make_host(host_made);
    g_host = host.get();
    const FreshMemoryClicks fresh = fresh_memory_clicks();
    const RepeatedClicks repeated_fake = keep ? RepeatedClicks{} : repeated_clicks(audio::Backend::Fake);
    const RepeatedClicks repeated_server = keep ? RepeatedClicks{} : repeated_clicks(audio::Backend::System);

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
        return it == reporter.means_us.end() ? std::string()
                                             : bench::format("goal < 1 ms: %.2f of it", it->second / 1000);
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
        bench::row(s, "play command, longest clip, fake output, freed memory kept (mean)", us("play_command/fake/long"),
                   against_goal("play_command/fake/long"));
        bench::row(s, "play command, longest clip, server, freed memory kept (mean)", us("play_command/pulse/long"),
                   against_goal("play_command/pulse/long"));
        return 0;
    }
    bench::row(s, "play command, shortest clip, fake output (mean)", us("play_command/fake/short"));
    bench::row(s, "play command, longest clip, fake output (mean)", us("play_command/fake/long"),
               against_goal("play_command/fake/long"));
    bench::row(s, "play command, shortest clip, server (mean)", us("play_command/pulse/short"));
    bench::row(s, "play command, longest clip, server (mean)", us("play_command/pulse/long"),
               against_goal("play_command/pulse/long"));
    bench::row(s, "  slowest single click, longest clip, fake output / server",
               slowest("play_command/fake/long") + " / " + slowest("play_command/pulse/long"),
               "goal < 1 ms on every click");
    auto click = [](const std::pair<double, long>& c) {
        return bench::format("%.1f us", c.first) + bench::format(", %.0f page faults", double(c.second));
    };
    bench::row(s, "  spare made for the longest clip with the host (GUI thread, at the start)", click(host_made));
    bench::row(s, "  first click of the longest clip in the process, 50 ms later, fake output", click(fresh.first),
               "goal < 1 ms on every click");
    bench::row(s, "  the same clicked again 50 ms later, while the first plays (its copy shared)",
               click(fresh.overlapping), "goal < 0.2 ms");
    for (const auto& [where, clicks] :
         {std::pair{"fake output", &repeated_fake}, std::pair{"server", &repeated_server}}) {
        if (clicks->us.empty()) continue;
        const bench::Spread set_up = bench::spread(clicks->us);
        double sum = 0;
        for (double us : clicks->us) sum += us;
        const std::string clicked =
            "longest clip clicked " + std::to_string(kRepeatedClicks) + " times at 20/s, " + where;
        bench::row(s, clicked + ", every voice sounding: set-up median / mean / slowest",
                   bench::format("%.1f", set_up.median) + " / " + bench::format("%.1f", sum / clicks->us.size()) +
                       " / " + bench::format("%.1f us", set_up.max),
                   bench::format("goal < 0.2 ms: %.2f of it (median)", set_up.median / 200));
        // The fake output keeps a record of every byte written: only the
        // server's figure is the voices' own.
        if (clicks == &repeated_fake) continue;
        bench::row(s, "  resident memory the voices hold, " + std::string(where),
                   bench::format("%.1f MB", clicks->resident_growth_kb / 1024.0) + ", " +
                       bench::format("%.0f kB a voice", double(clicks->resident_growth_kb) / kRepeatedClicks),
                   "buffer block 301 kB; each voice its own 3.67 MB copy before");
    }
    bench::row(s, "  parse, shortest / longest", us("parse/short") + " / " + us("parse/long"));
    bench::row(s, "  sample copy, shortest / longest", us("copy_samples/short") + " / " + us("copy_samples/long"));
    bench::row(s, "  buffer block (307,840 bytes)", us("buffer_block"));
    bench::row(s, "  device open, fake / server", us("device_open/fake") + " / " + us("device_open/pulse"));
    bench::row(s, "  page faults per play command, longest clip", page_faults("play_command/fake/long"));
    bench::row(s, "  device open, first of a format (group and resampler made)", us("device_open_new_format/pulse"),
               "a stream opened per sound pays the server's stream open instead (stream_per_voice_bench)");
    return 0;
}
