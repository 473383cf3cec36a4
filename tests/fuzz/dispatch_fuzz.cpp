// A libFuzzer target: raw bytes handed to the WAV parse, the MIDI check and
// the content dispatch, as a sound's bytes reach the player. Any input must
// either be refused cleanly or start a player; a crash, a sanitizer report
// or a failed check below ends the run with the input saved.
//
// Threads: libFuzzer's thread runs every input. An accepted wave starts a
// feeder thread; the input's end stops every player and the sequencer and
// waits for the feeders, so no thread or device outlives the input that made
// it. Output goes to the fake device, which needs no server and never hands
// buffers back, so each feeder fills its ring once and waits for the stop.
#include "audio/fake_output.h"
#include "audio/output.h"
#include "player/dispatch.h"
#include "player/midi_parse.h"
#include "player/midi_sequencer.h"
#include "player/wav_parse.h"
#include "player/wave_player.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "dispatch_fuzz: %s\n", what);
    std::abort();
}

bool is_riff_wave(const std::uint8_t* data, std::size_t size) {
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

// A parsed sound is a view into the input: its samples start after the
// chunk walk's first header and end within the bytes.
bool parsed(const std::uint8_t* data, std::uint32_t length) {
    const auto sound = player::parse_wav(data, length);
    if (!sound) return false;
    require(is_riff_wave(data, length), "parsed a sound that is not RIFF WAVE");
    require(sound->sample_length > 0, "parsed a sound with no samples");
    require(sound->samples >= data + 20, "samples start before the first chunk body");
    require(sound->samples <= data + length && sound->sample_length <= data + length - sound->samples,
            "samples run past the end of the input");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    audio::use_backend(audio::Backend::Fake);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max()) return 0;
    const auto length = static_cast<std::uint32_t>(size);
    // One set of wave players and one sequencer for the whole run, as the
    // program keeps them for its life, with a spare sample copy as long as
    // the bank's longest clip. The inputs change from run to run: no copy is
    // shared.
    static player::WavePlayers players({}, 3'760'000, player::kFeederTimeout);
    static player::PlayerList& list = players.list;
    static player::MidiSequencer sequencer;

    const bool wave_parsed = parsed(data, length);
    const bool midi = size >= 4 && std::memcmp(data, "MThd", 4) == 0;

    // A MIDI file with a device loads the soundfont into FluidSynth, about a
    // quarter of a second per input under the sanitizers, which would leave
    // the fuzzer a few inputs a second. Without a device the sequencer still
    // checks, copies and keeps the file, and FluidSynth is not what is
    // fuzzed here.
    audio::fake::set_device_count(midi ? 0 : 1);

    // The length's parity picks the loop flag, so every shape of input is
    // tried both ways without taking a byte away from the content.
    const std::int32_t loop = static_cast<std::int32_t>(length & 1);
    const int accepted = player::dispatch_content(players, sequencer, data, length, loop);
    require(accepted == 0 || accepted == 1, "dispatch answered neither 0 nor 1");
    if (is_riff_wave(data, size)) {
        require(accepted == (wave_parsed ? 1 : 0), "dispatch and the parse disagree on a RIFF WAVE sound");
        require(list.size() == (wave_parsed ? 1u : 0u), "an accepted wave is not listed, or a refused one is");
    } else if (midi) {
        require(accepted == (player::is_midi_file(data, length) ? 1 : 0),
                "dispatch and the MIDI check disagree on an MThd sound");
    }
    if (!accepted) {
        require(list.size() == 0, "a refused sound left a player listed");
        require(audio::fake::open_devices().empty(), "a refused sound left a device open");
    }

    list.signal_all();
    list.wait_for_feeders();
    sequencer.stop();
    require(list.size() == 0, "a stopped player is still listed");
    require(audio::fake::open_devices().empty(), "a stopped player left its device open");
    return 0;
}
