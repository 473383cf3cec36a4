// The MIDI synthesiser where there is none (FluidSynth has no Windows build
// here): a build without one behaves as one without a soundfont, so a MIDI
// file is taken and nothing is heard. What this piece promises is in
// player/midi_sequence.h.
#include "player/midi_sequence.h"

#include <new>

namespace player {

struct Synthesizer {};

const char* find_soundfont() { return nullptr; }

Synthesizer* new_synthesizer() { return new (std::nothrow) Synthesizer; }

void SynthesizerDeleter::operator()(Synthesizer* synth) const { delete synth; }

void synthesise(Sequence&) {}

}  // namespace player
