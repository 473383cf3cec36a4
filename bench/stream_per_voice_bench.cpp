// For comparison with the engine: the same voices played the plain libpulse
// way, one server stream opened per voice, each fed from its own write
// callback, each in its own sample format (the clip bank's six in turn), so
// the server converts and resamples every stream itself. Measures the stream opens, how many voices are heard at once,
// underruns, CPU per heard voice-second (this process and the server), and
// how long until every voice has had its turn: a PulseAudio sink mixes at
// most 32 streams, the rest wait silently. The streams open corked, one
// after another, and start together once all are open.
//
// Threads: the main thread sets up and measures; the libpulse mainloop
// thread runs every callback. The mainloop lock guards each Voice and
// `g_context` once the mainloop runs.
#include "bench/cpu_load.h"
#include "bench/figures.h"
#include "bench/private_server.h"
#include "bench/voice_pitches.h"
#include "support/monitor_recorder.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sound_check::MonitorRecorder;
using Clock = MonitorRecorder::Clock;

constexpr int kVoices = 200;
constexpr double kClipSeconds = 4.0;
// Every voice's own client buffer: the engine's target length.
constexpr pa_usec_t kTargetLength = 20'000;
// A server slow to open streams or to finish draining them gets this long
// for each; what is not done by then is reported as such.
constexpr auto kOpenLimit = 60s;
constexpr auto kOneOpenLimit = 2s;
constexpr auto kAllDoneLimit = 60s;

pa_threaded_mainloop* g_mainloop = nullptr;

struct Voice {
    pa_stream* stream = nullptr;
    pa_sample_spec spec{};
    std::vector<std::uint8_t> samples;  // PCM in the voice's own format
    std::size_t written = 0;            // bytes
    bool ready = false, failed = false, done = false;
    int underruns = 0;
};

std::size_t bytes_of(const Voice& v) { return v.samples.size(); }

// The voice's samples as bytes of its own format.
Voice make_voice(int voice) {
    const bench::VoiceFormat f = bench::voice_format(voice);
    Voice v;
    v.spec = {f.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE, static_cast<std::uint32_t>(f.rate),
              static_cast<std::uint8_t>(f.channels)};
    v.samples = bench::voice_pcm(voice, kClipSeconds);
    return v;
}

void on_state(pa_stream* stream, void* userdata) {
    auto& v = *static_cast<Voice*>(userdata);
    const auto state = pa_stream_get_state(stream);
    v.ready = state == PA_STREAM_READY;
    v.failed = !PA_STREAM_IS_GOOD(state);
    pa_threaded_mainloop_signal(g_mainloop, 0);
}

void on_drained(pa_stream*, int, void* userdata) {
    static_cast<Voice*>(userdata)->done = true;
    pa_threaded_mainloop_signal(g_mainloop, 0);
}

void on_write(pa_stream* stream, std::size_t bytes, void* userdata) {
    auto& v = *static_cast<Voice*>(userdata);
    const std::size_t n = std::min(bytes, bytes_of(v) - v.written);
    if (n == 0) return;
    pa_stream_write(stream, v.samples.data() + v.written, n, nullptr, 0, PA_SEEK_RELATIVE);
    v.written += n;
    if (v.written == bytes_of(v)) {
        if (pa_operation* o = pa_stream_drain(stream, on_drained, &v)) pa_operation_unref(o);
    }
}

// Underruns while the voice still had samples to give; running dry at its
// end is not one.
void on_underflow(pa_stream*, void* userdata) {
    auto& v = *static_cast<Voice*>(userdata);
    if (v.written < bytes_of(v)) ++v.underruns;
}

void on_context(pa_context*, void*) { pa_threaded_mainloop_signal(g_mainloop, 0); }

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    bench::PrivateServer server(argc, argv, SFX_PULSE_SCRIPT, SFX_BENCH_DIR "/stream-per-voice-server");
    const std::string& s = server.name();
    MonitorRecorder recorder;
    recorder.start();

    g_mainloop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(g_mainloop);
    pa_threaded_mainloop_lock(g_mainloop);
    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(g_mainloop), "stream per voice");
    pa_context_set_state_callback(context, on_context, nullptr);
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && pa_context_get_state(context) != PA_CONTEXT_READY)
        pa_threaded_mainloop_wait(g_mainloop);
    if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        std::fprintf(stderr, "no sound server at $PULSE_SERVER\n");
        return 1;
    }
    pa_threaded_mainloop_unlock(g_mainloop);

    std::vector<std::unique_ptr<Voice>> voices;
    for (int i = 0; i < kVoices; ++i) {
        voices.push_back(std::make_unique<Voice>(make_voice(i)));
    }
    std::this_thread::sleep_for(200ms);
    const double own_idle_from = bench::own_cpu_seconds(), server_idle_from = bench::cpu_seconds_of(server.processes());
    const auto idle_from = Clock::now();
    std::this_thread::sleep_for(1s);
    const double own_idle = bench::own_cpu_seconds() - own_idle_from;
    const double server_idle = bench::cpu_seconds_of(server.processes()) - server_idle_from;
    const double idle_seconds = seconds(Clock::now() - idle_from);

    // One stream per voice, opened one after another as clicks would open
    // them, each timed from its creation until the server has it ready.
    std::vector<double> open_ms;
    const auto started = Clock::now();
    const auto open_limit = started + kOpenLimit;
    int opened = 0;
    pa_threaded_mainloop_lock(g_mainloop);
    for (auto& v : voices) {
        if (Clock::now() > open_limit) break;
        const auto before = Clock::now();
        pa_buffer_attr attr{};
        attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLength, &v->spec));
        v->stream = pa_stream_new(context, "voice", &v->spec, nullptr);
        pa_stream_set_state_callback(v->stream, on_state, v.get());
        pa_stream_set_write_callback(v->stream, on_write, v.get());
        pa_stream_set_underflow_callback(v->stream, on_underflow, v.get());
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
        pa_stream_connect_playback(v->stream, nullptr, &attr, flags, nullptr, nullptr);
        // Polled rather than waited on, so a server that never answers
        // cannot hold us past the limit.
        const auto give_up = std::min(open_limit, before + kOneOpenLimit);
        while (!v->ready && !v->failed && Clock::now() < give_up) {
            pa_threaded_mainloop_unlock(g_mainloop);
            std::this_thread::sleep_for(50us);
            pa_threaded_mainloop_lock(g_mainloop);
        }
        if (v->ready) {
            open_ms.push_back(ms(Clock::now() - before));
            ++opened;
        }
    }
    // Opened corked and started all at once, so that every voice has its
    // whole clip still to play however slow the opens were.
    for (auto& v : voices) {
        if (!v->ready) continue;
        if (pa_operation* o = pa_stream_cork(v->stream, 0, nullptr, nullptr)) pa_operation_unref(o);
    }
    pa_threaded_mainloop_unlock(g_mainloop);

    std::this_thread::sleep_for(300ms);
    const auto from = Clock::now();
    const double own_from = bench::own_cpu_seconds(), server_from = bench::cpu_seconds_of(server.processes());
    std::this_thread::sleep_for(2s);
    const auto to = Clock::now();
    const double own_used = bench::own_cpu_seconds() - own_from;
    const double server_used = bench::cpu_seconds_of(server.processes()) - server_from;
    const int heard = bench::voices_heard(recorder.frames_between(from, to), kVoices);

    // Then wait until every voice has played out, or the limit.
    int done = 0, failed = 0, underruns = 0;
    const auto limit = Clock::now() + kAllDoneLimit;
    pa_threaded_mainloop_lock(g_mainloop);
    for (;;) {
        done = failed = underruns = 0;
        for (auto& v : voices) {
            if (!v->stream) continue;
            done += v->done;
            failed += v->failed;
            underruns += v->underruns;
        }
        if (done + failed == opened || Clock::now() > limit) break;
        pa_threaded_mainloop_unlock(g_mainloop);
        std::this_thread::sleep_for(50ms);
        pa_threaded_mainloop_lock(g_mainloop);
    }
    const auto finished = Clock::now();
    for (auto& v : voices) {
        if (!v->stream) continue;
        pa_stream_set_state_callback(v->stream, nullptr, nullptr);
        pa_stream_set_write_callback(v->stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(v->stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(v->stream))) pa_stream_disconnect(v->stream);
        pa_stream_unref(v->stream);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_threaded_mainloop_unlock(g_mainloop);
    pa_threaded_mainloop_stop(g_mainloop);
    pa_threaded_mainloop_free(g_mainloop);
    recorder.stop();

    const double window = seconds(to - from);
    auto per_heard_voice_second = [&](double used, double idle) {
        return heard ? (used - idle * window / idle_seconds) / (heard * window) * 1e6 : 0.0;
    };
    bench::row(s, "200 voices, one stream each: stream open",
               bench::milliseconds(bench::spread(open_ms)) +
                   (opened < kVoices ? ", only " + std::to_string(opened) + " opened within " +
                                           bench::format("%.0f s", seconds(kOpenLimit))
                                     : std::string()),
               "paid on every click; the engine opens its one stream at start");
    bench::row(s, "200 voices, one stream each: voices heard at once",
               std::to_string(heard) + " of " + std::to_string(kVoices),
               "PulseAudio mixes at most 32 streams per sink");
    bench::row(s, "200 voices, one stream each: all played out after",
               done == kVoices ? bench::format("%.1f s", seconds(finished - started))
                               : std::to_string(done) + " of 200 " +
                                     bench::format("%.0f s after the last open", seconds(kAllDoneLimit)),
               bench::format("each clip %.0f s; the rest wait their turn, silent", kClipSeconds));
    bench::row(s, "200 voices, one stream each: underruns", std::to_string(underruns),
               failed ? std::to_string(failed) + " streams failed" : "");
    bench::row(s, "200 voices, one stream each: CPU per heard voice-second, this process",
               bench::format("%.0f us", per_heard_voice_second(own_used, own_idle)), "above idle");
    bench::row(s, "200 voices, one stream each: CPU per heard voice-second, server",
               server.processes().empty() ? std::string("- (server not ours)")
                                          : bench::format("%.0f us", per_heard_voice_second(server_used, server_idle)),
               "above idle");
    return 0;
}
