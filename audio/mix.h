// Sample mixing for the engine behind the Pulse backend: voices of one format
// are summed into a wide accumulator, then clipped into the output format.
// Free of libpulse so the arithmetic can be tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace audio::mix {

enum class SampleType {
    U8,     // unsigned, silence at 128
    S16LE,  // signed, little-endian
};

constexpr std::size_t bytes_per_sample(SampleType type) {
    return type == SampleType::U8 ? 1 : 2;
}

// Adds the samples in `src` (acc.size() samples of `type`) to `acc`, with
// silence as zero. `src` needs no alignment.
void accumulate(std::span<std::int32_t> acc, std::span<const std::uint8_t> src, SampleType type);

// Writes `acc` into `out` (acc.size() samples of `type`), clipping each sum
// to the range of `type`.
void saturate(std::span<const std::int32_t> acc, std::span<std::uint8_t> out, SampleType type);

}  // namespace audio::mix
