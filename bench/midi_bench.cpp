// The MIDI path's set-up and stop, on the fake output: from the play command
// to the first buffer of synthesised samples written to the device, for the
// process's first sequence (the soundfont is loaded then) and for later ones;
// and how long the stop command takes while a sequence is rendering.
//
// The fake device keeps what it is given, so the rendering thread waits with
// its buffers queued once it has started: what a stop then takes is the
// sequence's own ending, not a server's.
#include "audio/fake_output.h"
#include "audio/output.h"
#include "bench/figures.h"
#include "support/midi_builder.h"
#include "player/midi_sequencer.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSequences = 25;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds from the play command to the device's first written buffer;
// a negative value when nothing was written within 5 s.
double play_to_first_buffer(player::MidiSequencer& sequencer, const test::Bytes& file) {
    const std::size_t opened = audio::fake::opened_total();
    const auto start = Clock::now();
    sequencer.play(file.data(), static_cast<std::uint32_t>(file.size()), 1);
    while (ms_since(start) < 5000) {
        if (audio::fake::opened_total() > opened) {
            const auto devices = audio::fake::open_devices();
            if (!devices.empty() && audio::fake::state(devices.back()).writes > 0) return ms_since(start);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return -1;
}

}  // namespace

int main() {
    audio::use_backend(audio::Backend::Fake);
    audio::fake::restart();
    const test::Bytes file = test::note_file(69, 10);
    player::MidiSequencer sequencer;

    const double first = play_to_first_buffer(sequencer, file);
    sequencer.stop();
    if (first < 0) {
        std::fprintf(stderr, "nothing rendered: is a General MIDI soundfont installed?\n");
        return 1;
    }
    std::vector<double> setups, stops;
    for (int i = 0; i < kSequences; ++i) {
        setups.push_back(play_to_first_buffer(sequencer, file));
        const auto start = Clock::now();
        sequencer.stop();
        stops.push_back(ms_since(start));
    }
    const std::string where = "fake output";
    bench::row(where, "MIDI play to first buffer, first sequence (soundfont loaded)", bench::format("%.1f ms", first),
               "what every play took before the synthesiser was kept");
    bench::row(where, "MIDI play to first buffer, later sequences", bench::milliseconds(bench::spread(setups)),
               bench::format("%.3fx the first", bench::spread(setups).median / first));
    bench::row(where, "MIDI stop while rendering", bench::milliseconds(bench::spread(stops)));
    return 0;
}
