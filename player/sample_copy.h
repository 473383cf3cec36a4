// A wave player's private copy of its samples: made at the start, freed at
// the release. One large block, the spare, is kept warm for the next long
// copy: the largest copy freed, or one made ahead of the click.
#pragma once

#include <cstdint>

namespace player {

// A copy of `length` bytes of `samples`; nullptr when memory ran out.
std::uint8_t* copy_samples(const std::uint8_t* samples, std::uint32_t length);

// Frees a copy made by copy_samples of the same `length`.
void free_samples(std::uint8_t* copy, std::uint32_t length);

// Makes the spare when none of the length wanted is kept: the largest copy of
// 256 kB or more asked for so far, or a larger length primed. Allocates and
// touches every page (1.5-2.5 ms for 3.76 MB), so it runs where a wait costs
// nothing: a feeder once its first buffer is queued. No work when the spare
// is kept or another thread is already making it.
void warm_spare();

// Wants the spare at least `length` bytes long from now on and warms it on
// the caller's thread: for the program's start, before any click can come.
void prime_spare(std::uint32_t length);

}  // namespace player
