// The two clips the set-up figures are taken with: the board's shortest and
// longest (30,000 and 3,760,000 bytes of 11025 Hz stereo 16-bit samples), as
// byte sets the play command takes. Shared by the Linux benchmark
// (play_setup_bench.cpp) and the Windows one (windows/play_setup_timing.cpp).
#pragma once

#include "support/riff_builder.h"
#include "support/signal_check.h"

#include <cstdint>
#include <span>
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

inline constexpr std::size_t kShortestSamples = 30'000;
inline constexpr std::size_t kLongestSamples = 3'760'000;

// Both clips' byte sets in one block, as the clip bank holds them: what the
// benchmarks' hosts are told stays unchanged.
struct SetupClips {
    std::vector<std::uint8_t> sets;  // the shortest's, then the longest's
    std::size_t shortest_size;
};
inline const SetupClips& setup_clips() {
    static const SetupClips both = [] {
        SetupClips c{clip(kShortestSamples), 0};
        c.shortest_size = c.sets.size();
        const std::vector<std::uint8_t> longer = clip(kLongestSamples);
        c.sets.insert(c.sets.end(), longer.begin(), longer.end());
        return c;
    }();
    return both;
}
inline std::span<const std::uint8_t> both_clips() { return setup_clips().sets; }
inline std::span<const std::uint8_t> shortest() { return both_clips().first(setup_clips().shortest_size); }
inline std::span<const std::uint8_t> longest() { return both_clips().subspan(setup_clips().shortest_size); }

// The WAV file inside a byte set, after its count and length words.
inline const std::uint8_t* wav_of(std::span<const std::uint8_t> set) { return set.data() + 8; }
inline std::uint32_t wav_length(std::span<const std::uint8_t> set) {
    return static_cast<std::uint32_t>(set.size() - 8);
}

}  // namespace bench
