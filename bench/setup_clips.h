// The two clips the set-up figures are taken with: the board's shortest and
// longest (30,000 and 3,760,000 bytes of 11025 Hz stereo 16-bit samples), as
// byte sets the play command takes. Shared by the Linux benchmark
// (play_setup_bench.cpp) and the Windows one (windows/play_setup_timing.cpp).
#pragma once

#include "riff_builder.h"
#include "support/signal_check.h"

#include <cstdint>
#include <vector>

namespace bench {

inline constexpr int kClipRate = 11025;
inline constexpr int kClipChannels = 2;

// A byte set holding a WAV clip with exactly `sample_bytes` of samples.
inline std::vector<std::uint8_t> clip(std::size_t sample_bytes) {
    auto samples = sound_check::tone(440, double(sample_bytes) / (kClipRate * kClipChannels * 2) + 0.01, kClipRate,
                                     kClipChannels, 0.1);
    samples.resize(sample_bytes / 2);
    return test::byte_set(sound_check::wav_file(kClipRate, kClipChannels, samples));
}

inline const std::vector<std::uint8_t>& shortest() {
    static const auto set = clip(30'000);
    return set;
}
inline const std::vector<std::uint8_t>& longest() {
    static const auto set = clip(3'760'000);
    return set;
}

// The WAV file inside a byte set, after its count and length words.
inline const std::uint8_t* wav_of(const std::vector<std::uint8_t>& set) { return set.data() + 8; }
inline std::uint32_t wav_length(const std::vector<std::uint8_t>& set) {
    return static_cast<std::uint32_t>(set.size() - 8);
}

}  // namespace bench
