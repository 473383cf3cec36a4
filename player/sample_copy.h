// A wave player's private copy of its samples: made at the start, freed at
// the release. The last large copy freed is kept for the next one.
#pragma once

#include <cstdint>

namespace player {

// A copy of `length` bytes of `samples`; nullptr when memory ran out.
std::uint8_t* copy_samples(const std::uint8_t* samples, std::uint32_t length);

// Frees a copy made by copy_samples of the same `length`.
void free_samples(std::uint8_t* copy, std::uint32_t length);

}  // namespace player
