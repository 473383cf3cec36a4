/*
 * Sums voices at full width and clips only once at the end, so loud voices can still cancel; no
 * state is kept between calls, and the caller must start `acc` at zero.
 */
#include "audio/mix.h"

#include <algorithm>
#include <cassert>

namespace audio::mix {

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

void saturate(std::span<const std::int32_t> acc, std::span<std::uint8_t> out, SampleType type) {
    assert(out.size() == acc.size() * bytes_per_sample(type));
    if (type == SampleType::U8) {
        // Clamped before narrowing: a sum of 200 gives 127 + 128 = 255, where 328 would wrap to
        // 72.
        for (std::size_t i = 0; i < acc.size(); ++i)
            out[i] = static_cast<std::uint8_t>(std::clamp(acc[i], -128, 127) + 128);
        return;
    }
    for (std::size_t i = 0; i < acc.size(); ++i) {
        // -40000 clips to -32768, bits 0x8000, stored as 00 then 80.
        auto bits = static_cast<std::uint16_t>(std::clamp(acc[i], -32768, 32767));
        out[2 * i] = static_cast<std::uint8_t>(bits & 0xff);
        out[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
}

}  // namespace audio::mix
