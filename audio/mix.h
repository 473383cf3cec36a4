// Sample arithmetic for the engine behind the Pulse backend: voices of one
// format are summed into a wide accumulator in that format, and the sum is
// spread to the engine's float stereo. Free of libpulse so the arithmetic can
// be tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace audio::mix {

enum class SampleType {
    U8,     // unsigned, silence at 128
    S16LE,  // signed, little-endian
};

constexpr std::size_t bytes_per_sample(SampleType type) { return type == SampleType::U8 ? 1 : 2; }

// Adds the samples in `src` (acc.size() samples of `type`) to `acc`, with
// silence as zero. `src` needs no alignment.
void accumulate(std::span<std::int32_t> acc, std::span<const std::uint8_t> src, SampleType type);

// How much of each source channel goes to the left and to the right output.
// Channels are in the order WAV files without a channel mask use: a mono
// source plays on both sides at its own level, left-hand channels go left,
// right-hand ones right, centre ones to both, and each side is scaled by the
// number of channels it takes so a loud multichannel source does not clip
// where its own sides would not. The low-frequency channel is left out.
struct StereoWeights {
    std::vector<float> left;
    std::vector<float> right;
};
StereoWeights stereo_weights(unsigned channels);

// Writes the summed frames in `acc` (channels as `weights` has them) as
// float stereo to `out`, full scale of `type` as 1, each output sample
// clipped to [-1, 1] as the format's own sum would clip.
void to_stereo(std::span<const std::int32_t> acc, SampleType type, const StereoWeights& weights, std::span<float> out);

// Adds `src` to `out` sample by sample, clipping each sum to [-1, 1].
void add_clipped(std::span<float> out, std::span<const float> src);

}  // namespace audio::mix
