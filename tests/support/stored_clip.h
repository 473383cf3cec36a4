// A clip of the bank as stored, to compare with what the sink's monitor
// heard: its samples as signed 16-bit, how long it sounds and how loud.
#pragma once

#include "clips/clip_bank.h"
#include "signal_check.h"

#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

namespace test {

inline constexpr double kSilenceLevel = 0.003;  // about -50 dBFS

struct StoredClip {
    int rate;
    int channels;
    std::vector<std::int16_t> samples;

    sound_check::Audio audio() const { return {samples, channels}; }
};

inline StoredClip stored(int clip) {
    const auto& row = clips::kClipTable[static_cast<std::size_t>(clip - 1)];
    const auto bytes = clips::clip(clip).subspan(clips::kBlockHeaderSize + clips::kWavHeaderSize);
    StoredClip out{int(row.samples_per_sec), row.channels, {}};
    if (row.bits_per_sample == 8) {
        for (std::uint8_t b : bytes) out.samples.push_back(static_cast<std::int16_t>((b - 128) * 256));
    } else {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            out.samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    return out;
}

// Seconds from the first to the last 10 ms of sound.
inline double sounding_seconds(sound_check::Audio audio, int rate) {
    const auto window = static_cast<std::size_t>(rate / 100);
    const auto first = sound_check::onset(audio, kSilenceLevel, window);
    const auto end = sound_check::end_of_sound(audio, kSilenceLevel, window);
    return first && end ? double(*end - *first) / rate : 0.0;
}

inline double rms(sound_check::Audio audio) {
    const double sum = std::accumulate(audio.samples.begin(), audio.samples.end(), 0.0,
                                       [](double s, std::int16_t v) { return s + double(v) * v; });
    return audio.samples.empty() ? 0.0 : std::sqrt(sum / double(audio.samples.size())) / 32768.0;
}

// The RMS level of what sounds, from the first to the last 10 ms of sound.
inline double sounding_level(sound_check::Audio audio, int rate) {
    const auto window = static_cast<std::size_t>(rate / 100);
    const auto first = sound_check::onset(audio, kSilenceLevel, window);
    const auto end = sound_check::end_of_sound(audio, kSilenceLevel, window);
    if (!first || !end) return 0.0;
    const auto channels = static_cast<std::size_t>(audio.channels);
    return rms({audio.samples.subspan(*first * channels, (*end - *first) * channels), audio.channels});
}

}  // namespace test
