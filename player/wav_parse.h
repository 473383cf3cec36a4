// Finds the format and the samples of a RIFF WAVE sound held in memory.
#pragma once

#include "audio/output.h"

#include <cstdint>
#include <optional>

namespace player {

struct WavSound {
    audio::PcmFormat format;      // the fmt chunk's first 16 bytes, unchecked
    const std::uint8_t* samples;  // inside the parsed bytes
    std::uint32_t sample_length;  // never 0
};

// Walks the chunks from offset 12 and returns the last "fmt " and "data"
// chunks met before the walk ends, or nothing when the sound is not a usable
// RIFF WAVE. Never reads outside [bytes, bytes + length):
// - a data chunk that claims more bytes than remain is cut to the whole
//   frames that are present;
// - a fmt chunk with fewer than 16 bytes present is refused.
std::optional<WavSound> parse_wav(const std::uint8_t* bytes, std::uint32_t length);

}  // namespace player
