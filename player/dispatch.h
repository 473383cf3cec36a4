// Chooses what plays a sound by its first bytes.
#pragma once

#include "player/commands.h"

#include <cstdint>

namespace player {

class MidiSequencer;
struct WavePlayers;

// What a caller that must know why (play_in_place) adds to a play request:
// the place its voice is to hold, and what came of the request.
struct Admission {
    VoicePlace place;
    Outcome outcome = Outcome::Refused;
};

// 1 when the sound was accepted, else 0; a refused sound leaves everything
// that plays alone. RIFF WAVE sounds start wave players among `players`;
// Standard MIDI Files go to `sequencer`. With an admission, a wave player
// holds its place and the outcome says what came of the sound; the
// sequencer, which plays one sequence at a time, holds none.
int dispatch_content(WavePlayers& players, MidiSequencer& sequencer, const std::uint8_t* bytes, std::uint32_t length,
                     std::int32_t loop, Admission* admission = nullptr);

}  // namespace player
