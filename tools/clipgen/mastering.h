// The level every clip leaves the generator with: one integrated loudness
// (EBU R128, measured by libebur128; a mono clip counts as played on both
// channels, as the sound server plays it) under one true-peak ceiling, both
// measured at the rate the board plays every clip at, after the resampler
// the engine brings it there with (libspeexdsp): peaks between an 11025 Hz
// clip's samples come out higher there than at its own rate. A clip
// whose peaks stand far above its loudness (a shot, a slam) gets there
// through a look-ahead limiter, never by clipping.
#pragma once

#include "tools/clipgen/dsp.h"

namespace clipgen {

inline constexpr double kTargetLoudness = -16.0;  // LUFS
inline constexpr double kTruePeakCeiling = -1.0;  // dBTP
inline constexpr int kPlayingRate = 48000;        // Hz, the board's stream

struct Loudness {
    double integrated;  // LUFS
    double true_peak;   // dBTP, the louder channel
};

// The canvas as written (both channels, or (mono) the left one alone), as
// heard at kPlayingRate.
Loudness measure(const Canvas& canvas, bool mono);

// Lowers the gain ahead of every sample that would pass `ceiling` (linear,
// sample peak), reaching the reduction over a few milliseconds of look-ahead
// and letting go again over tens of milliseconds, the same on both channels
// so the stereo picture stays put.
void limit(Canvas& canvas, double ceiling);

// Brings the canvas to kTargetLoudness within a small fraction of a LU, with
// its true peak a little under kTruePeakCeiling (room for quantising).
// Throws std::logic_error for a canvas too quiet to measure.
void master(Canvas& canvas, bool mono);

}  // namespace clipgen
