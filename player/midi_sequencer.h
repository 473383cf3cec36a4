// The MIDI sequencer: plays one Standard MIDI File at a time, synthesised by
// FluidSynth with a General MIDI soundfont and rendered into the audio output
// layer like any other sound. The runtime host holds the one sequencer.
#pragma once

#include "player/midi_sequence.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace player {

class MidiSequencer {
public:
    MidiSequencer();
    ~MidiSequencer();  // stops
    MidiSequencer(const MidiSequencer&) = delete;
    MidiSequencer& operator=(const MidiSequencer&) = delete;

    // 0 when `bytes` are not a Standard MIDI File (player/midi_parse.h): the
    // playing sequence goes on untouched. Otherwise the playing sequence is
    // stopped, the sequencer keeps its own copy of the bytes and plays them,
    // over and over while `loop` is nonzero, and the result is 1. Without a
    // soundfont or an output device the sequence is kept and nothing is heard.
    int play(const std::uint8_t* bytes, std::uint32_t length, std::int32_t loop);

    // Silences the sequence, waits for its rendering thread and drops it.
    void stop();

private:
    std::mutex mutex_;  // serialises play and stop; guards current_ and synth_
    std::unique_ptr<Sequence> current_;
    // The synthesiser with its soundfont, loaded by the first sequence and
    // kept for the next ones; lent to the playing sequence's rendering thread.
    std::unique_ptr<Synthesizer, SynthesizerDeleter> synth_;
};

}  // namespace player
