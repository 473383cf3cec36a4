// The level every sound of the board plays at, built-in clip or the user's
// own: one integrated loudness (EBU R128, measured by libebur128; a mono
// sound counts as played on both channels, as the sound server plays it)
// under one true-peak ceiling, both measured at the rate the board plays
// every sound at, after the resampler the engine brings it there with
// (libspeexdsp): peaks between an 11025 Hz clip's samples come out higher
// there than at its own rate. A sound whose peaks stand far above its
// loudness (a shot, a slam) gets there through a look-ahead limiter, never
// by clipping.
//
// The clip generator (tools/clipgen/) masters every clip with it, and the
// board every sound the user gives a button (own_sounds/).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace loudness {

inline constexpr double kTargetLoudness = -16.0;  // LUFS
inline constexpr double kTruePeakCeiling = -1.0;  // dBTP
inline constexpr int kPlayingRate = 48000;        // Hz, the board's stream

// A sound's two channels at its own rate, full scale ±1, the same length.
// A mono sound is held as both channels alike.
struct Channels {
    int rate;
    std::span<double> left, right;

    std::size_t frames() const { return left.size(); }
};

struct Level {
    double integrated;  // LUFS
    double true_peak;   // dBTP, the louder channel
};

// The sound as written (both channels, or (mono) the left one alone), as
// heard at kPlayingRate.
Level measure(Channels sound, bool mono);

// The sound (both channels, or (mono) the left one alone, `right` left
// empty) brought to kPlayingRate by the resampler measure() hears it
// through: a sound kept at that rate plays with no resampling.
struct Stereo {
    std::vector<double> left, right;
};
Stereo to_playing_rate(Channels sound, bool mono);

// Lowers the gain ahead of every sample that would pass `ceiling` (linear,
// sample peak), reaching the reduction over a few milliseconds of look-ahead
// and letting go again over tens of milliseconds, the same on both channels
// so the stereo picture stays put.
void limit(Channels sound, double ceiling);

enum class Mastered {
    Done,
    Silent,     // too quiet to measure: (near) silence
    Unsettled,  // the loudness did not settle under the ceiling
};

// Brings the sound to kTargetLoudness within a small fraction of a LU, with
// its true peak a little under kTruePeakCeiling (room for quantising). A
// sound that is not Done is left in some state between.
Mastered master(Channels sound, bool mono);

}  // namespace loudness
