// 200 wave players at once on the sound server, in the clip bank's six
// sample formats: every one heard (each has its own pitch), no underrun,
// what they cost in CPU time per voice-second, in this process (which mixes
// and resamples them all) and in the server, and in memory; what this
// process and the server use while nothing sounds; then the stop command
// with 50 voices sounding, timed to silence on the monitor.
#include "audio/output.h"
#include "audio/pulse_stats.h"
#include "bench/cpu_load.h"
#include "bench/figures.h"
#include "bench/private_server.h"
#include "bench/voice_pitches.h"
#include "player/commands.h"
#include "player/host.h"
#include "support/riff_builder.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sound_check::MonitorRecorder;
using Clock = MonitorRecorder::Clock;

constexpr int kVoices = 200;
constexpr int kStopVoices = 50;
constexpr int kStopRounds = 10;
constexpr double kSilence = 0.003;  // about -50 dBFS; one voice is 0.004
constexpr auto kStampSlack = 20ms;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Running totals at one moment. A single mark says little; the figures come from the difference
// between two.
struct CpuMark {
    double own, server;
    Clock::time_point at;
};

CpuMark cpu_mark(const bench::PrivateServer& server) {
    return {bench::own_cpu_seconds(), bench::cpu_seconds_of(server.processes()), Clock::now()};
}

// Polls every 100 us, which also bounds how finely the release times below can be told apart.
void wait_until_no_player(player::Host& host) {
    while (host.players_listed() > 0) std::this_thread::sleep_for(100us);
}

std::vector<std::vector<std::uint8_t>> voice_clips(int voices, double seconds) {
    std::vector<std::vector<std::uint8_t>> clips;
    for (int i = 0; i < voices; ++i) clips.push_back(test::byte_set(bench::voice_wav(i, seconds)));
    return clips;
}

void many_voices(const bench::PrivateServer& server, player::Host& host, MonitorRecorder& recorder) {
    const std::string& s = server.name();
    const auto clips = voice_clips(kVoices, 8.0);
    double sample_bytes = 0;
    for (const auto& clip : clips) sample_bytes += double(clip.size() - 8 - 44);

    // What this process and the server use with nothing playing.
    const CpuMark idle_from = cpu_mark(server);
    std::this_thread::sleep_for(2s);
    const CpuMark idle_to = cpu_mark(server);
    const double idle_seconds = seconds(idle_to.at - idle_from.at);

    const auto underruns_before = audio::pulse_underruns();
    const long resident_before = bench::resident_bytes();
    std::vector<double> play_ms;
    for (const auto& clip : clips) {
        const auto before = Clock::now();
        player::play(player::ByteSet{clip});
        play_ms.push_back(ms(Clock::now() - before));
        std::this_thread::sleep_for(10ms);
    }
    const long resident_all = bench::resident_bytes();

    std::this_thread::sleep_for(500ms);
    const CpuMark from = cpu_mark(server);
    std::this_thread::sleep_for(4s);
    const CpuMark to = cpu_mark(server);
    const auto heard = recorder.frames_between(from.at, to.at);
    wait_until_no_player(host);
    std::this_thread::sleep_for(200ms);
    const auto underruns = audio::pulse_underruns() - underruns_before;

    const double window = seconds(to.at - from.at);
    const double voice_seconds = kVoices * window;
    auto per_voice_second = [&](double used, double idle_used) {
        return (used - idle_used * window / idle_seconds) / voice_seconds * 1e6;  // us per voice-second
    };
    const double own = per_voice_second(to.own - from.own, idle_to.own - idle_from.own);
    const double srv = per_voice_second(to.server - from.server, idle_to.server - idle_from.server);

    const int count = bench::voices_heard(heard, kVoices);
    const std::string what = "200 voices at once, six formats (engine): ";
    bench::row(s, what + "voices heard", std::to_string(count) + " of " + std::to_string(kVoices),
               "each at its own pitch; goal: all");
    const auto levels = sound_check::rms_per_window(sound_check::Audio{heard}, heard.size() / 2);
    bench::row(s, what + "monitor level", bench::format("RMS %.4f", levels.empty() ? 0.0 : levels[0]),
               bench::format("%.4f expected for 200 voices summed", bench::voices_rms(kVoices)));
    bench::row(s, what + "underruns", std::to_string(underruns), "goal 0");
    const bool ours = !server.processes().empty();
    bench::row(s, what + "CPU per voice-second, this process", bench::format("%.0f us", own),
               "above idle; goal: not above 460-710 us, the engine that left mixing to the server");
    bench::row(s, what + "CPU per voice-second, server", ours ? bench::format("%.0f us", srv) : "- (server not ours)",
               "above idle");
    bench::row(s, what + "CPU per voice-second, both", ours ? bench::format("%.0f us", own + srv) : "-");
    bench::row(
        s, what + "memory per voice", bench::format("%.0f kB", double(resident_all - resident_before) / kVoices / 1024),
        bench::format("8 s clips: %.0f kB of samples on average + 301 kB buffer block", sample_bytes / kVoices / 1024));

    bench::row(s, "play command with up to 199 voices sounding", bench::milliseconds(bench::spread(play_ms)));
}

// What this process and the server use with nothing sounding, over 3 s:
// before anything has played (the stream corked), and from a moment after a
// short sound has ended, while the engine may still keep its stream
// running. Measured before the 1 ms recorder, which costs both far more, is
// there; the server's figure includes the keeper recorder of the test
// server.
void idle_cost(const bench::PrivateServer& server, player::Host& host) {
    auto measure = [&](const std::string& when) {
        const CpuMark from = cpu_mark(server);
        std::this_thread::sleep_for(3s);
        const CpuMark to = cpu_mark(server);
        const double window = seconds(to.at - from.at);
        auto per_second = [&](double used) { return bench::format("%.2f ms", used / window * 1e3); };
        bench::row(server.name(), "CPU per second, nothing sounding, " + when + ": this process / server",
                   per_second(to.own - from.own) + " / " +
                       (server.processes().empty() ? std::string("-") : per_second(to.server - from.server)),
                   "server as the test scripts start it (PulseAudio with its 10 ms keeper recorder)");
    };
    std::this_thread::sleep_for(500ms);
    measure("nothing played yet");
    const auto click = test::byte_set(bench::voice_wav(0, 0.1));
    player::play(player::ByteSet{click});
    wait_until_no_player(host);
    std::this_thread::sleep_for(200ms);
    measure("from 0.2 s after a short sound");
}

// From the stop command to the last sound on the monitor, with 50 voices
// sounding, over several rounds.
void stop_to_silence(const bench::PrivateServer& server, player::Host& host, MonitorRecorder& recorder) {
    const auto clips = voice_clips(kStopVoices, 10.0);
    std::vector<double> silent_ms, released_ms;
    int not_heard = 0;
    for (int round = 0; round < kStopRounds; ++round) {
        for (const auto& clip : clips) player::play(player::ByteSet{clip});
        std::this_thread::sleep_for(1s);
        const auto stopped = Clock::now();
        player::stop();
        wait_until_no_player(host);
        released_ms.push_back(ms(Clock::now() - stopped));
        std::this_thread::sleep_for(300ms);
        // The recorder's stamps may run a few milliseconds early when the
        // server changes its cycle, as PipeWire does when the stream corks:
        // the end is looked for from a little before the stop, and may come
        // out just before it.
        const auto searched_from = stopped - kStampSlack;
        const auto before = recorder.frames_between(stopped - 100ms, searched_from);
        const auto after = recorder.frames_between(searched_from, Clock::now());
        const auto end = sound_check::end_of_sound(sound_check::Audio{after}, kSilence, 48);
        if (!sound_check::onset(sound_check::Audio{before}, kSilence, 48) || !end) {
            ++not_heard;
            continue;
        }
        silent_ms.push_back(ms(recorder.time_at(recorder.frame_at(searched_from) + *end) - stopped));
    }
    std::string missed = not_heard ? ", " + std::to_string(not_heard) + " rounds not heard sounding" : "";
    bench::row(server.name(), "stop to silence, 50 voices sounding",
               bench::milliseconds(bench::spread(silent_ms)) + missed);
    bench::row(server.name(), "stop to every player released, 50 voices",
               bench::milliseconds(bench::spread(released_ms)));
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrivateServer server(argc, argv, SFX_PULSE_SCRIPT, SFX_BENCH_DIR "/voices-server");
    audio::use_backend(audio::Backend::System);
    if (audio::device_count() != 1) {
        std::fprintf(stderr, "no sound server at $PULSE_SERVER\n");
        return 1;
    }
    player::Host host;
    idle_cost(server, host);
    MonitorRecorder recorder;
    recorder.start();
    std::this_thread::sleep_for(200ms);
    many_voices(server, host, recorder);
    stop_to_silence(server, host, recorder);
    recorder.stop();
    return 0;
}
