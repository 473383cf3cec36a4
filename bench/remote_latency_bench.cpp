// Key to sound: `sfxboard --play 70` started the way a desktop's key binding
// starts it, to the first sample of 按钮70's clip the server mixed, against
// a click on 按钮70 through the window and against paplay of the same clip
// started as a new process, all in one run and one recording.
//
// build/sfxboard runs on an Xvfb and a session bus of the benchmark's own
// and the private sound server; the click goes through one xdotool kept
// running, so only the X server and the board lie between it and the sound.
// Each figure is taken from its trigger (the spawn, or the click written to
// xdotool) to the clip's onset on the sink's monitor, less the clip's own
// lead-in before its first loud frame. Rounds leave the board silent long
// enough for its engine to cork its stream, as between a host's clicks.
#include "bench/board_on_bus.h"
#include "bench/figures.h"
#include "bench/heard_after.h"
#include "bench/private_server.h"
#include "support/board_under_x.h"
#include "support/session_bus.h"
#include "support/stored_clip.h"
#include "support/monitor_recorder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sound_check::MonitorRecorder;
using Clock = MonitorRecorder::Clock;

constexpr int kButton = 70;  // 刮痧转场, clip 25, 0.68 s
constexpr int kClip = 25;
constexpr double kThreshold = 0.02;
constexpr auto kRoundGap = 1200ms;  // the clip has ended and the engine corked

int rounds_from(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) return std::atoi(argv[i] + 9);
    return 20;
}

// Milliseconds from the clip's start to its first frame louder than the threshold.
double stored_lead_in_ms() {
    const test::StoredClip clip = test::stored(kClip);
    const auto first = sound_check::onset(clip.audio(), kThreshold, static_cast<std::size_t>(clip.rate / 1000));
    return first ? 1000.0 * double(*first) / clip.rate : 0.0;
}

// The clip as a WAV file, for paplay.
std::string write_clip(const std::string& path) {
    const auto wav = clips::clip(kClip).subspan(clips::kBlockHeaderSize);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    return path;
}

std::string load_average() {
    std::ifstream file("/proc/loadavg");
    double one = 0;
    file >> one;
    return bench::format("%.1f", one);
}

struct Figures {
    std::vector<double> remote, click, paplay, command, start;
    int missed = 0;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void add(std::vector<double>& to, std::optional<double> heard, double lead_in, int& missed) {
    if (heard)
        to.push_back(*heard - lead_in);
    else
        ++missed;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = rounds_from(argc, argv);
    bench::PrivateServer server(argc, argv, SFX_PULSE_SCRIPT, SFX_BENCH_DIR "/remote-latency-server");
    bench::BoardOnBus on_bus;
    if (!on_bus.start()) return 1;
    test::BoardOnX& hands = on_bus.hands;
    const pid_t board = on_bus.board;
    const std::string main_window = on_bus.main_window;
    const std::string clip_file = write_clip(SFX_BENCH_DIR "/remote-latency-clip.wav");
    const char* sink = std::getenv("SFX_TEST_SINK");
    const std::string device = std::string("--device=") + (sink ? sink : "test");
    const std::string button = "按钮" + std::to_string(kButton);
    const test::Environment key_binding = {{"DISPLAY", std::nullopt}};
    const double lead_in = stored_lead_in_ms();

    MonitorRecorder recorder;
    recorder.start();
    std::this_thread::sleep_for(200ms);
    // The first sound of a format makes the engine's stream for it.
    hands.quick_click(main_window, button);
    std::this_thread::sleep_for(kRoundGap);

    Figures f;
    for (int i = 0; i < rounds; ++i) {
        const auto asked = Clock::now();
        const test::Run play = test::run({SFX_BOARD_PROGRAM, "--play", std::to_string(kButton)}, key_binding);
        if (play.code == 0) f.command.push_back(ms(play.took));
        // The program's own start, the floor of every option.
        f.start.push_back(ms(test::run({SFX_BOARD_PROGRAM, "--help"}, key_binding).took));
        std::this_thread::sleep_for(kRoundGap);

        const auto clicked = Clock::now();
        hands.quick_click(main_window, button);
        std::this_thread::sleep_for(kRoundGap);

        const auto spawned = Clock::now();
        test::run({"paplay", device, clip_file});
        std::this_thread::sleep_for(kRoundGap - 700ms);

        add(f.remote, bench::heard_after(recorder, asked, 500ms, kThreshold), lead_in, f.missed);
        add(f.click, bench::heard_after(recorder, clicked, 500ms, kThreshold), lead_in, f.missed);
        add(f.paplay, bench::heard_after(recorder, spawned, 500ms, kThreshold), lead_in, f.missed);
    }
    recorder.stop();
    kill(board, SIGTERM);
    waitpid(board, nullptr, 0);
    std::remove(clip_file.c_str());

    const auto remote = bench::spread(f.remote), click = bench::spread(f.click), paplay = bench::spread(f.paplay);
    const std::string load = "load average " + load_average();
    const std::string name = server.name();
    bench::row(name, "--play 70 to sound (" + load + ")", bench::milliseconds(remote),
               bench::format("click through the window: %.2fx", remote.median / click.median) +
                   bench::format("; paplay: %.2fx", remote.median / paplay.median));
    bench::row(name, "click on 按钮70 to sound", bench::milliseconds(click));
    bench::row(name, "paplay of the clip to sound", bench::milliseconds(paplay));
    bench::row(name, "--play 70 command, start to exit", bench::milliseconds(bench::spread(f.command)),
               f.missed ? std::to_string(f.missed) + " sounds not heard" : "");
    bench::row(name, "--help command, start to exit", bench::milliseconds(bench::spread(f.start)),
               "the program's start alone");
    return 0;
}
