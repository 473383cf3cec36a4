// How clean a sine comes out of a converter: the best sine near a frequency,
// plus an offset, fitted by least squares to a stretch of float samples, and
// SINAD, the tone's power against all else (noise, distortion and images
// alike). For the resampler's tests and its benchmark.
#pragma once

#include <cstddef>
#include <span>

namespace sound_check {

struct SineFit {
    double sinad_db = 0;
    double amplitude = 0;
};

// Frames [first, first + count) of the left channel of interleaved float
// stereo at `rate`, against the best sine within half a hertz of
// `frequency`, so a converter whose ratio is a hair off is not counted as
// noisy for it.
SineFit fit_sine(std::span<const float> stereo, int rate, double frequency, std::size_t first, std::size_t count);

}  // namespace sound_check
