// Click to sound: from the play command to the first sample the server has
// mixed, heard on the null sink's monitor by a recorder that stamps each
// 1 ms piece as it arrives. paplay plays the same clip in the same
// recording, started as a new process the way a user would, so the two are
// compared under the same conditions. Measured idle and with every core
// busy with a clip in the sink's own format, then idle with a clip in the
// bank's format (11025 Hz), which the engine resamples itself and paplay
// leaves to the server; then a minute of playing with every core busy,
// counting the underruns of the engine's stream.
//
// Between clicks the board falls silent long enough for the engine to cork
// its stream, so every click is a click on an idle board. Beside every
// onset: how many clips were heard whole, and the shortest heard, so a quick
// start cannot hide a clip cut short.
//
// With --wine-clicker=EXE the clicks go to the Windows build's player under
// Wine instead (bench/windows/wine_clicker.cpp, through the WINMM backend):
// each click is a byte written to its input, stamped here, so the figure is
// taken on this side's clock from end to end. The underrun soak counts this
// process's stream and the bank's format tests this engine's resampling, so
// both are left out then.
#include "audio/output.h"
#include "audio/pulse_stats.h"
#include "bench/cpu_load.h"
#include "bench/figures.h"
#include "bench/heard_after.h"
#include "bench/private_server.h"
#include "player/commands.h"
#include "player/host.h"
#include "support/riff_builder.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using sound_check::MonitorRecorder;
using Clock = MonitorRecorder::Clock;  // CLOCK_MONOTONIC

constexpr int kRate = MonitorRecorder::kRate;
constexpr double kThreshold = 0.05;
// The clip: 100 ms of a tone. Heard whole when this much of it is loud: its
// first and last millisecond may straddle the recorder's windows.
constexpr double kClipMs = 100;
constexpr double kWholeMs = kClipMs - 2;

struct Options {
    int triggers = 25;
    int soak_seconds = 60;
    int idle_soak_seconds = 10;
    // --soak-loop-only / --soak-clicks-only: which part of the playing runs
    // the stream dry.
    bool soak_loop = true, soak_clicks = true;
    std::string wine_clicker;  // the Windows clicker program, or empty: clicks in this process
};

Options read_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--triggers=", 11) == 0) options.triggers = std::atoi(argv[i] + 11);
        if (std::strncmp(argv[i], "--soak-seconds=", 15) == 0) options.soak_seconds = std::atoi(argv[i] + 15);
        if (std::strncmp(argv[i], "--idle-soak-seconds=", 20) == 0) options.idle_soak_seconds = std::atoi(argv[i] + 20);
        if (std::strcmp(argv[i], "--soak-loop-only") == 0) options.soak_clicks = false;
        if (std::strcmp(argv[i], "--soak-clicks-only") == 0) options.soak_loop = false;
        if (std::strncmp(argv[i], "--wine-clicker=", 15) == 0) options.wine_clicker = argv[i] + 15;
    }
    if (!options.wine_clicker.empty()) options.soak_seconds = options.idle_soak_seconds = 0;
    return options;
}

// Milliseconds from `start` to the first loud frame heard after it, if any
// came within `limit`.
std::optional<double> heard_after(const MonitorRecorder& recorder, Clock::time_point start, Clock::duration limit) {
    return bench::heard_after(recorder, start, limit, kThreshold);
}

// Milliseconds of the clip heard from `start` to `end`.
double heard_ms(const MonitorRecorder& recorder, Clock::time_point start, Clock::time_point end) {
    return bench::heard_ms(recorder, start, end, kThreshold);
}

// "heard whole 25 of 25, shortest 100 ms".
std::string heard_whole(const std::vector<double>& heard) {
    const auto whole = std::count_if(heard.begin(), heard.end(), [](double ms) { return ms >= kWholeMs; });
    return "heard whole " + std::to_string(whole) + " of " + std::to_string(heard.size()) +
           bench::format(", shortest %.0f ms", bench::spread(heard).min);
}

// Writes a clip where paplay can read it.
std::string write_clip(const std::vector<std::uint8_t>& wav, const std::string& name) {
    const std::string file = std::string(SFX_BENCH_DIR) + "/" + name;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    return file;
}

pid_t spawn_paplay(const std::string& file) {
    const char* sink = std::getenv("SFX_TEST_SINK");
    std::string device = std::string("--device=") + (sink ? sink : "test");
    std::string path = file;
    char* args[] = {const_cast<char*>("paplay"), device.data(), path.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "paplay", nullptr, nullptr, args, environ) != 0) return -1;
    return pid;
}

// Where clicks go: the player in this process, or the Windows clicker under
// Wine, which plays its clip file for every byte it reads.
class Clicks {
public:
    Clicks(const std::string& wine_clicker, const std::vector<std::uint8_t>& set, const std::string& file) : set_(set) {
        if (wine_clicker.empty()) return;
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        std::string program = wine_clicker, path = file;
        char* args[] = {const_cast<char*>("wine"), program.data(), path.data(), nullptr};
        const int spawned = posix_spawnp(&pid_, "wine", &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        input_ = to_child[1];
        char ready = 0;
        const bool answered = spawned == 0 && read(from_child[0], &ready, 1) == 1;
        close(from_child[0]);
        if (!answered) throw std::runtime_error("the Wine clicker did not start: " + wine_clicker);
    }
    ~Clicks() {
        if (input_ < 0) return;
        close(input_);  // the clicker ends at the end of its input
        waitpid(pid_, nullptr, 0);
    }
    Clicks(const Clicks&) = delete;
    Clicks& operator=(const Clicks&) = delete;

    void click() {
        if (input_ < 0) {
            player::play(player::ByteSet{set_});
            return;
        }
        const char byte = 'c';
        if (write(input_, &byte, 1) != 1) throw std::runtime_error("the Wine clicker went away");
    }

private:
    const std::vector<std::uint8_t>& set_;
    pid_t pid_ = -1;
    int input_ = -1;
};

struct Latencies {
    std::vector<double> engine, paplay, ahead;
    int engine_missed = 0, paplay_missed = 0;
    std::vector<double> engine_heard, paplay_heard;  // ms of each clip heard, unheard ones too
};

// `triggers` rounds of: a play command, a pause, paplay of the same clip,
// a pause. Each round's two onsets and how much of each clip sounded are
// measured in the one recording.
Latencies measure(MonitorRecorder& recorder, Clicks& clicks, const std::string& file, int triggers) {
    Latencies result;
    for (int i = 0; i < triggers; ++i) {
        const auto clicked = Clock::now();
        clicks.click();
        std::this_thread::sleep_for(300ms);

        const auto spawned = Clock::now();
        const pid_t pid = spawn_paplay(file);
        if (pid > 0) waitpid(pid, nullptr, 0);
        std::this_thread::sleep_for(250ms);

        const auto engine = heard_after(recorder, clicked, 250ms);
        const auto paplay = heard_after(recorder, spawned, 250ms);
        result.engine_heard.push_back(heard_ms(recorder, clicked, spawned));
        result.paplay_heard.push_back(heard_ms(recorder, spawned, Clock::now()));
        if (engine)
            result.engine.push_back(*engine);
        else
            ++result.engine_missed;
        if (paplay)
            result.paplay.push_back(*paplay);
        else
            ++result.paplay_missed;
        if (engine && paplay) result.ahead.push_back(*paplay - *engine);
    }
    return result;
}

// The goals: on an idle PulseAudio half a millisecond, with every core busy
// 4 ms on either server.
void report(const std::string& server, const std::string& condition, double goal_ms, const Latencies& l) {
    const auto engine = bench::spread(l.engine);
    const auto paplay = bench::spread(l.paplay);
    const auto ahead = bench::spread(l.ahead);
    std::string missed;
    if (l.engine_missed || l.paplay_missed)
        missed = ", not heard: " + std::to_string(l.engine_missed) + " clicks, " + std::to_string(l.paplay_missed) +
                 " paplay";
    bench::row(server, "click to sound, " + condition,
               bench::milliseconds(engine) + missed + "; " + heard_whole(l.engine_heard),
               goal_ms > 0
                   ? bench::format("goal <= %.1f ms: ", goal_ms) + bench::format("%.2fx", engine.median / goal_ms)
                   : std::string("no goal"));
    bench::row(server, "paplay to sound, " + condition,
               bench::milliseconds(paplay) + "; " + heard_whole(l.paplay_heard),
               bench::format("anchor 12 ms: %.2fx", paplay.median / 12));
    bench::row(server, "ahead of paplay, " + condition, bench::milliseconds(ahead),
               bench::format("goal >= 7 ms: %.2fx", ahead.median / 7));
}

// A minute of playing (with every core busy, or idle for comparison): a
// looping clip that keeps the stream running throughout, and short clicks in
// another format whose group of voices, resampled apart from the loop's,
// starts and falls quiet again and again. With the clicks alone the stream
// is woken and corked again and again.
void soak(const std::string& server, int seconds, bool loaded, const Options& options) {
    const auto loop_set = test::byte_set(sound_check::wav_file(22050, 2, sound_check::tone(300, 1.0, 22050, 2, 0.05)));
    const auto click_set = test::byte_set(sound_check::wav_file(11025, 2, sound_check::tone(900, 0.12, 11025, 2, 0.1)));
    std::optional<bench::BusyCores> busy;
    if (loaded) busy.emplace();
    const auto before = audio::pulse_underruns();
    if (options.soak_loop) player::play(player::ByteSet{loop_set}, 1);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int clicks = 0;
    while (Clock::now() < end) {
        if (options.soak_clicks) {
            player::play(player::ByteSet{click_set});
            ++clicks;
        }
        std::this_thread::sleep_for(clicks % 3 ? 70ms : 400ms);
    }
    player::stop();
    std::this_thread::sleep_for(300ms);
    const auto underruns = audio::pulse_underruns() - before;
    bench::row(server,
               "underruns in " + std::to_string(seconds) + " s of playing, " +
                   (busy ? std::to_string(busy->count()) + " cores busy" : std::string("idle")) + " (" +
                   std::to_string(clicks) + " clicks, " + (options.soak_loop ? "one loop)" : "no loop)"),
               std::to_string(underruns), "goal 0");
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = read_options(argc, argv);
    bench::PrivateServer server(argc, argv, SFX_PULSE_SCRIPT, SFX_BENCH_DIR "/click-latency-server");
    audio::use_backend(audio::Backend::System);
    if (audio::device_count() != 1) {
        std::fprintf(stderr, "no sound server at $PULSE_SERVER\n");
        return 1;
    }
    player::Host host;

    // 100 ms of a 1 kHz tone in the sink's own format, so that neither
    // player waits on a resampler; and the same in the bank's format.
    const auto wav = sound_check::wav_file(kRate, 2, sound_check::tone(1000, kClipMs / 1000, kRate, 2, 0.5));
    const auto set = test::byte_set(wav);
    const std::string file = write_clip(wav, "click-latency-clip.wav");
    constexpr int kBankRate = 11025;
    const auto bank_wav =
        sound_check::wav_file(kBankRate, 2, sound_check::tone(1000, kClipMs / 1000, kBankRate, 2, 0.5));
    const auto bank_set = test::byte_set(bank_wav);
    const std::string bank_file = write_clip(bank_wav, "click-latency-clip-11025.wav");

    Clicks clicks(options.wine_clicker, set, file);
    const std::string name = options.wine_clicker.empty() ? server.name() : "Wine, WINMM on " + server.name();
    const bool pipewire = server.name().find("PipeWire") != std::string::npos;
    MonitorRecorder recorder;
    recorder.start();
    std::this_thread::sleep_for(200ms);

    // The engine made its stream when asked for devices at the start.
    const auto first = Clock::now();
    clicks.click();
    std::this_thread::sleep_for(300ms);
    const auto first_heard = heard_after(recorder, first, 300ms);
    bench::row(name, "click to sound, first click of the process",
               (first_heard ? bench::format("%.1f ms", *first_heard) : "not heard") + "; " +
                   heard_whole({heard_ms(recorder, first, Clock::now())}));

    report(name, "idle", pipewire ? 0.0 : 0.5, measure(recorder, clicks, file, options.triggers));
    {
        bench::BusyCores busy;
        report(name, std::to_string(busy.count()) + " cores busy", 4.0,
               measure(recorder, clicks, file, options.triggers));
    }
    if (options.wine_clicker.empty()) {
        Clicks bank_clicks({}, bank_set, bank_file);
        report(name, "idle, 11025 Hz clip (resampled)", 0.0,
               measure(recorder, bank_clicks, bank_file, options.triggers));
    }
    // The soak needs no recording; without the 1 ms recorder the sink works
    // in the keeper's 10 ms steps, as with a desktop's sound card.
    recorder.stop();
    if (options.idle_soak_seconds > 0) soak(server.name(), options.idle_soak_seconds, false, options);
    if (options.soak_seconds > 0) soak(server.name(), options.soak_seconds, true, options);
    std::remove(file.c_str());
    std::remove(bank_file.c_str());
    return 0;
}
