// Chooses what plays a sound by its first bytes.
#pragma once

#include <cstdint>

namespace player {

class MidiSequencer;
struct WavePlayers;

// 1 when the sound was accepted, else 0; a refused sound leaves everything
// that plays alone. RIFF WAVE sounds start wave players among `players`;
// Standard MIDI Files go to `sequencer`.
int dispatch_content(WavePlayers& players, MidiSequencer& sequencer, const std::uint8_t* bytes, std::uint32_t length,
                     std::int32_t loop);

}  // namespace player
