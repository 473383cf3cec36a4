// The engine's resampler against the one the server would have used, for
// the clip bank's rates (11025, 22050 and 44100 Hz) brought to the sink's
// 48000: how clean a sine comes out (SINAD: the tone's power against all
// else, noise, distortion and images alike, found by fitting the tone,
// tests/support/sine_fit.h), how
// its level holds near the top of the source's band, how long the filter
// delays the sound, and CPU time per second of stereo audio.
//
// In this process: libspeexdsp at several qualities, and the engine's own
// Resampler (audio/resampler.h). PulseAudio's default method,
// speex-float-1, is the same library's algorithm at quality 1, so its row
// here stands for it. On the server: float tones at each rate played into a
// float null sink at 48000 Hz and recorded from its monitor in float, so
// the server's resampler is all that stands between the two, beside a
// 48000 Hz tone that shows the floor of the measurement; then the server's
// CPU time with 16 streams at each rate against 16 at 48000.
//
// --server-only leaves the in-process part out (bench/run-benchmarks
// prints it once, with the PulseAudio run).
//
// Threads: the main thread plays and measures; a recording thread reads the
// monitor (its samples under its own mutex); for the CPU figures, one
// thread per stream writes it. Nothing else is shared.
#include "audio/resampler.h"
#include "bench/figures.h"
#include "bench/private_server.h"
#include "support/sine_fit.h"

#include <pulse/error.h>
#include <pulse/simple.h>
#include <speex/speex_resampler.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kOutRate = 48'000;
constexpr std::array<int, 3> kBankRates{11'025, 22'050, 44'100};
constexpr double kAmplitude = 0.5;
constexpr double kLowTone = 1'000;
// Two upper tones, as fractions of the source's rate: one high in its band,
// where a short filter leaves images, and one near its top, where a filter
// that keeps the images down starts to cut.
constexpr double kHighTone = 0.35;
constexpr double kTopTone = 0.45;
// The engine's chunk: its stream's target length at 48 kHz.
constexpr std::size_t kChunkFrames = 960;
constexpr const char* kSink = "resampling";

double high_tone(int rate) { return kHighTone * rate; }
double top_tone(int rate) { return kTopTone * rate; }

std::vector<float> stereo_tone(double frequency, double seconds, int rate) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] =
            static_cast<float>(kAmplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return out;
}

using Fit = sound_check::SineFit;
using sound_check::fit_sine;

// One second from half a second into the sound, which starts at `onset`.
Fit fit_tone(const std::vector<float>& stereo, double frequency, std::size_t onset) {
    return fit_sine(stereo, kOutRate, frequency, onset + kOutRate / 2, kOutRate);
}

std::string decibels(double db) { return bench::format("%.1f dB", db); }

// --- In this process.

// Something that converts stereo float to 48 kHz a chunk at a time.
class Converter {
public:
    virtual ~Converter() = default;
    virtual void process(const float* in, std::size_t& in_frames, float* out, std::size_t& out_frames) = 0;
};

class Speex : public Converter {
public:
    Speex(int quality, int rate) {
        int error = 0;
        speex_ = speex_resampler_init(2, rate, kOutRate, quality, &error);
        // As the engine sets it up: the output starts with the sound, not
        // with the filter's run-in.
        speex_resampler_skip_zeros(speex_);
    }
    ~Speex() override { speex_resampler_destroy(speex_); }
    void process(const float* in, std::size_t& in_frames, float* out, std::size_t& out_frames) override {
        auto in_length = static_cast<spx_uint32_t>(in_frames), out_length = static_cast<spx_uint32_t>(out_frames);
        speex_resampler_process_interleaved_float(speex_, in, &in_length, out, &out_length);
        in_frames = in_length, out_frames = out_length;
    }
    int input_latency() const { return speex_resampler_get_input_latency(speex_); }

private:
    SpeexResamplerState* speex_ = nullptr;
};

class Engine : public Converter {
public:
    explicit Engine(int rate) : resampler_(audio::Resampler::make(rate, kOutRate)) {}
    void process(const float* in, std::size_t& in_frames, float* out, std::size_t& out_frames) override {
        resampler_->process(in, in_frames, out, out_frames);
    }

private:
    std::unique_ptr<audio::Resampler> resampler_;
};

// Converts all of `in` in the engine's chunks; the seconds it took go to
// `seconds`.
std::vector<float> convert(Converter& converter, const std::vector<float>& in, int rate, double& seconds) {
    std::vector<float> out;
    out.reserve(in.size() * kOutRate / rate + kChunkFrames * 2);
    std::vector<float> chunk(kChunkFrames * 2);
    const std::size_t frames = in.size() / 2;
    std::size_t used = 0;
    const auto start = Clock::now();
    while (used < frames) {
        std::size_t in_frames = std::min(frames - used, kChunkFrames * rate / kOutRate + 2);
        std::size_t out_frames = kChunkFrames;
        converter.process(&in[2 * used], in_frames, chunk.data(), out_frames);
        used += in_frames;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(2 * out_frames));
        if (in_frames == 0 && out_frames == 0) break;
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return out;
}

// What a converter makes of the three tones.
struct Tones {
    Fit low, high, top;
};

struct InProcess {
    Tones tones;
    double cpu_us_per_second = 0;
};

template <typename Make>
InProcess measure_in_process(Make make, int rate) {
    InProcess result;
    double seconds = 0;
    for (auto [tone, fit] : {std::pair{kLowTone, &result.tones.low}, std::pair{high_tone(rate), &result.tones.high},
                             std::pair{top_tone(rate), &result.tones.top}}) {
        auto converter = make();
        *fit = fit_tone(convert(*converter, stereo_tone(tone, 2.0, rate), rate, seconds), tone, 0);
    }
    // CPU: the best of three runs over 10 s of sound.
    const auto long_tone = stereo_tone(kLowTone, 10.0, rate);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto converter = make();
        convert(*converter, long_tone, rate, seconds);
        best = std::min(best, seconds);
    }
    result.cpu_us_per_second = best / 10.0 * 1e6;
    return result;
}

// "SINAD 112.3 / 111.0 dB, level at 0.45 fs -0.01 dB": the first at 1 kHz,
// the second at 0.35 of the source's rate.
std::string summary(const Tones& t) {
    return "SINAD " + bench::format("%.1f", t.low.sinad_db) + " / " + decibels(t.high.sinad_db) +
           ", level at 0.45 fs " + bench::format("%+.2f dB", 20 * std::log10(t.top.amplitude / t.low.amplitude));
}

std::string summary(const InProcess& m) {
    return summary(m.tones) + bench::format("; CPU %.0f us", m.cpu_us_per_second) + " per second";
}

// The clips' own floor: the tones quantized to 16 bits at the source's rate,
// as the bank holds them, before any converter.
std::string sixteen_bit_floor(int rate) {
    auto quantized = [&](double frequency) {
        auto tone = stereo_tone(frequency, 2.0, rate);
        for (float& x : tone) x = std::round(x * 32768.0f) / 32768.0f;
        return fit_sine(tone, rate, frequency, std::size_t(rate) / 2, std::size_t(rate));
    };
    return bench::format("SINAD %.1f", quantized(kLowTone).sinad_db) + " / " +
           decibels(quantized(high_tone(rate)).sinad_db);
}

void in_process() {
    const std::string where = "this process, libspeexdsp";
    bench::row(where, "tones: 1 kHz / 0.35 fs (SINAD), 0.45 fs (level against 1 kHz); amplitude 0.5, float",
               "fs: the source's rate");
    for (int rate : kBankRates) {
        const std::string rates = std::to_string(rate) + " -> 48000";
        bench::row(where, "16-bit source at " + std::to_string(rate) + " Hz, before conversion (the clips' floor)",
                   sixteen_bit_floor(rate));
        for (int quality : {1, 3, 4, 5, 6, 8, 10}) {
            const InProcess m = measure_in_process([&] { return std::make_unique<Speex>(quality, rate); }, rate);
            const double delay_ms = Speex(quality, rate).input_latency() * 1000.0 / rate;
            std::string label = "speex quality " + std::to_string(quality);
            if (quality == 1) label += " (PulseAudio's speex-float-1)";
            if (quality == 6) label += " (the engine's)";
            bench::row(where, label + ", " + rates, summary(m), bench::format("filter delay %.2f ms", delay_ms));
        }
        const InProcess engine = measure_in_process([&] { return std::make_unique<Engine>(rate); }, rate);
        bench::row(where, "the engine's Resampler (audio/resampler.h), " + rates, summary(engine));
    }
}

// --- On the server.

// Records the float sink's monitor in float, on a thread of its own.
class Capture {
public:
    Capture() {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kOutRate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &spec));
        int error = 0;
        const std::string monitor = std::string(kSink) + ".monitor";
        stream_ = pa_simple_new(nullptr, "resampler bench recorder", PA_STREAM_RECORD, monitor.c_str(), "monitor",
                                &spec, nullptr, &attr, &error);
        if (!stream_) throw std::runtime_error(std::string("cannot record the monitor: ") + pa_strerror(error));
        thread_ = std::thread([this] { record(); });
    }
    ~Capture() {
        stop();
        pa_simple_free(stream_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<float> stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    void record() {
        std::vector<float> piece(480 * 2);
        while (!stopping_) {
            int error = 0;
            if (pa_simple_read(stream_, piece.data(), piece.size() * sizeof(float), &error) < 0) return;
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), piece.begin(), piece.end());
        }
    }

    pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;  // guards samples_
    std::vector<float> samples_;
};

// Plays float stereo at `rate` into the float sink, to the end. False, with
// the reason on standard error, when the server refused.
bool play(const std::vector<float>& samples, int rate) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(rate), 2};
    int error = 0;
    // A server that has many connections coming in at once refuses some:
    // those try again.
    pa_simple* stream = nullptr;
    for (int attempt = 0; attempt < 10 && !stream; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(50ms);
        stream = pa_simple_new(nullptr, "resampler bench", PA_STREAM_PLAYBACK, kSink, "tone", &spec, nullptr, nullptr,
                               &error);
    }
    const bool played = stream &&
                        pa_simple_write(stream, samples.data(), samples.size() * sizeof(float), &error) == 0 &&
                        pa_simple_drain(stream, &error) == 0;
    if (!played) std::fprintf(stderr, "playing at %d Hz failed: %s\n", rate, pa_strerror(error));
    if (stream) pa_simple_free(stream);
    return played;
}

// The first frame louder than a hundredth of the tone, if any: a filter may
// cut the topmost tone well down.
std::optional<std::size_t> onset(const std::vector<float>& stereo) {
    for (std::size_t i = 0; i < stereo.size() / 2; ++i)
        if (std::fabs(stereo[2 * i]) > kAmplitude / 100) return i;
    return std::nullopt;
}

// A tone at `rate` as the server brings it to the sink, fitted; the server's
// resampling method is read while the first one plays.
std::optional<Fit> through_server(double frequency, int rate, std::string* method = nullptr) {
    Capture capture;
    std::this_thread::sleep_for(200ms);
    std::thread player([&] { play(stereo_tone(frequency, 2.5, rate), rate); });
    if (method) {
        std::this_thread::sleep_for(500ms);
        const std::string inputs = bench::command_output("pactl list sink-inputs 2>/dev/null");
        const auto at = inputs.find("Resample method: ");
        if (at != std::string::npos) *method = inputs.substr(at + 17, inputs.find('\n', at) - at - 17);
    }
    player.join();
    std::this_thread::sleep_for(200ms);
    const auto recorded = capture.stop();
    const auto first = onset(recorded);
    if (!first || recorded.size() / 2 < *first + 2 * kOutRate) return std::nullopt;
    return fit_tone(recorded, frequency, *first);
}

// CPU time of the server's processes, every thread of them, from the
// scheduler's nanosecond counts: /proc's 10 ms ticks are too coarse for a
// few seconds of resampling.
double precise_cpu_seconds(const std::vector<pid_t>& processes) {
    double total = 0;
    for (pid_t pid : processes) {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
            std::ifstream stat(task.path() / "schedstat");
            double nanoseconds = 0;
            if (stat >> nanoseconds) total += nanoseconds / 1e9;
        }
    }
    return total;
}

// The server's CPU time per stream and second with 16 streams at `rate`.
double server_us_per_stream_second(const bench::PrivateServer& server, int rate) {
    constexpr int kStreams = 16;
    constexpr auto kWindow = 4s;
    const auto tone = stereo_tone(kLowTone, 7.0, rate);
    std::atomic<int> failed{0};
    std::vector<std::thread> players;
    for (int i = 0; i < kStreams; ++i) {
        players.emplace_back([&] {
            if (!play(tone, rate)) ++failed;
        });
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(1s);
    const double from = precise_cpu_seconds(server.processes());
    const auto start = Clock::now();
    std::this_thread::sleep_for(kWindow);
    const double used = precise_cpu_seconds(server.processes()) - from;
    const double window = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& player : players) player.join();
    if (failed > 0) return std::nan("");
    return used / (kStreams * window) * 1e6;
}

void on_server(const bench::PrivateServer& server) {
    const std::string& s = server.name();
    std::string module = bench::command_output(std::string("pactl load-module module-null-sink sink_name=") + kSink +
                                               " format=float32le rate=48000 channels=2 2>/dev/null");
    while (!module.empty() && (module.back() == '\n' || module.back() == ' ')) module.pop_back();
    if (module.empty()) {
        bench::row(s, "server's resampler", "the float null sink could not be loaded");
        return;
    }
    std::string method = "?";
    const auto floor = through_server(kLowTone, kOutRate);
    bench::row(s, "server, 48000 -> 48000 (no resampling: the measurement's floor)",
               floor ? "SINAD " + decibels(floor->sinad_db) + " at 1 kHz" : "not heard");
    for (int rate : kBankRates) {
        const auto low = through_server(kLowTone, rate, rate == kBankRates.front() ? &method : nullptr);
        const auto high = through_server(high_tone(rate), rate);
        const auto top = through_server(top_tone(rate), rate);
        bench::row(s, "server's resampler (" + method + "), " + std::to_string(rate) + " -> 48000",
                   low && high && top ? summary(Tones{*low, *high, *top}) : std::string("not heard"));
    }
    if (!server.processes().empty()) {
        const double native = server_us_per_stream_second(server, kOutRate);
        for (int rate : kBankRates) {
            const double resampled = server_us_per_stream_second(server, rate);
            bench::row(s, "server CPU per stream-second, " + std::to_string(rate) + " against 48000 Hz (16 streams)",
                       bench::format("%.0f", resampled) + bench::format(" against %.0f us", native),
                       bench::format("resampling: about %.0f us per second", resampled - native));
        }
    }
    bench::command_output("pactl unload-module " + module + " 2>/dev/null");
}

}  // namespace

int main(int argc, char** argv) {
    bool server_only = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--server-only") == 0) server_only = true;
    if (!server_only) in_process();
    bench::PrivateServer server(argc, argv, SFX_PULSE_SCRIPT, SFX_BENCH_DIR "/resampler-server");
    on_server(server);
    return 0;
}
