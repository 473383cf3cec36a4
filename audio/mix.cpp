#include "audio/mix.h"

#include <algorithm>
#include <cassert>

namespace audio::mix {

namespace {

enum class Side { Left, Right, Centre, None };

// Positions of the channels of a WAV file without a channel mask, in order:
// front left and right, centre, low frequency, back left and right, front
// left and right of centre, back centre, side left and right, then the
// top ones. Anything past them counts as centre.
Side side_of(unsigned channel) {
    static constexpr Side kSides[] = {
        Side::Left, Side::Right,  Side::Centre, Side::None, Side::Left,   Side::Right,
        Side::Left, Side::Right,  Side::Centre, Side::Left, Side::Right,  Side::Centre,
        Side::Left, Side::Centre, Side::Right,  Side::Left, Side::Centre, Side::Right,
    };
    return channel < std::size(kSides) ? kSides[channel] : Side::Centre;
}

}  // namespace

void accumulate(std::span<std::int32_t> acc, std::span<const std::uint8_t> src, SampleType type) {
    assert(src.size() == acc.size() * bytes_per_sample(type));
    if (type == SampleType::U8) {
        // Recentres on zero: 128 adds 0, 0 adds -128, 255 adds 127.
        for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += std::int32_t{src[i]} - 128;
        return;
    }
    for (std::size_t i = 0; i < acc.size(); ++i) {
        // Assembled byte by byte: the data may be unaligned, and this is the
        // file's byte order whatever the host's.
        auto bits = static_cast<std::uint16_t>(src[2 * i] | (src[2 * i + 1] << 8));
        // The signed cast makes 0xFFFF add -1, not 65535.
        acc[i] += static_cast<std::int16_t>(bits);
    }
}

StereoWeights stereo_weights(unsigned channels) {
    StereoWeights weights{std::vector<float>(channels), std::vector<float>(channels)};
    if (channels == 1) {
        weights.left[0] = weights.right[0] = 1;
        return weights;
    }
    for (unsigned c = 0; c < channels; ++c) {
        const Side side = side_of(c);
        weights.left[c] = side == Side::Left || side == Side::Centre;
        weights.right[c] = side == Side::Right || side == Side::Centre;
    }
    for (auto* weight : {&weights.left, &weights.right}) {
        const float taken = static_cast<float>(std::count(weight->begin(), weight->end(), 1.0f));
        if (taken > 0)
            for (float& w : *weight) w /= taken;
    }
    return weights;
}

void to_stereo(std::span<const std::int32_t> acc, SampleType type, const StereoWeights& weights, std::span<float> out) {
    const std::size_t channels = weights.left.size();
    assert(acc.size() * 2 == out.size() * channels);
    const float scale = type == SampleType::U8 ? 1.0f / 128 : 1.0f / 32768;
    for (std::size_t frame = 0; frame < out.size() / 2; ++frame) {
        const std::int32_t* in = &acc[frame * channels];
        float left = 0, right = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            left += weights.left[c] * static_cast<float>(in[c]);
            right += weights.right[c] * static_cast<float>(in[c]);
        }
        out[2 * frame] = std::clamp(left * scale, -1.0f, 1.0f);
        out[2 * frame + 1] = std::clamp(right * scale, -1.0f, 1.0f);
    }
}

void add_clipped(std::span<float> out, std::span<const float> src) {
    assert(out.size() == src.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::clamp(out[i] + src[i], -1.0f, 1.0f);
}

}  // namespace audio::mix
