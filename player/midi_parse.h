// Checks that a sound is a Standard MIDI File the sequencer can hand on:
// its header and its track chunks, not the events inside them.
#pragma once

#include <cstdint>

namespace player {

// True when `bytes` begin with an "MThd" header of length 6 that names at
// least one track, and that many "MTrk" chunks follow it, each one lying
// wholly within the bytes. Never reads outside [bytes, bytes + length).
bool is_midi_file(const std::uint8_t* bytes, std::uint32_t length);

}  // namespace player
