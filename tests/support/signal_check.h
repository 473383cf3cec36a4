// Checks of what a recording holds: loudness per window, the level of one
// tone, where a sound starts and ends, and where a known sample sequence
// appears. Plus generators for the sounds the tests play.
//
// Levels are fractions of full scale: 1.0 is an int16 sample of 32768.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sound_check {

// Interleaved int16 samples and how many channels they interleave.
struct Audio {
    std::span<const std::int16_t> samples;
    int channels = 2;

    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

// RMS over all channels of each whole window of `window_frames` frames.
std::vector<double> rms_per_window(Audio audio, std::size_t window_frames);

// Amplitude of the tone at `frequency` Hz in frames [first, first + count),
// all channels mixed: about `a` for a sine of amplitude `a`, near 0 for a
// tone farther than 2 * rate / count Hz away (Hann-windowed Goertzel).
double tone_amplitude(Audio audio, int rate, double frequency, std::size_t first, std::size_t count);

// The first frame of sound: the first frame beyond `threshold` inside the
// first window of `window_frames` frames whose RMS exceeds `threshold`. A
// single click shorter than the window is not sound.
std::optional<std::size_t> onset(Audio audio, double threshold, std::size_t window_frames);

// One past the last frame of sound, found as `onset` from the other end.
std::optional<std::size_t> end_of_sound(Audio audio, double threshold, std::size_t window_frames);

struct Match {
    std::size_t offset = 0;    // frame of `audio` where `pattern` starts
    double correlation = 0.0;  // 1.0: a scaled copy; 0.0: no likeness
};

// Where `pattern` (channels mixed) best matches `audio` (channels mixed), by
// normalised cross-correlation. Silent stretches of `audio` match nothing.
Match find_pattern(Audio audio, Audio pattern);

// A sine of `amplitude` (fraction of full scale), the same in each channel.
std::vector<std::int16_t> tone(double frequency, double seconds, int rate, int channels, double amplitude);

// The same samples as 8-bit unsigned PCM (silence is 128).
std::vector<std::uint8_t> to_unsigned8(std::span<const std::int16_t> samples);

// A complete WAV file: 44-byte header (RIFF, "fmt " for integer PCM, "data")
// and the samples, 16-bit or 8-bit unsigned.
std::vector<std::uint8_t> wav_file(int rate, int channels, std::span<const std::int16_t> samples);
std::vector<std::uint8_t> wav_file(int rate, int channels, std::span<const std::uint8_t> samples);

}  // namespace sound_check
