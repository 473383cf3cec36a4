// Many voices at once, each at a pitch of its own, so that a recording shows
// which of them were heard: voice i sounds at 300 + 20 i Hz. The voices take
// the clip bank's six sample formats in turn, so the engine mixes and
// resamples six groups at once, as the board does. Shared by the engine's
// voices benchmark and the one-stream-per-voice program beside it.
#pragma once

#include "support/riff_builder.h"
#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

struct VoiceFormat {
    int rate;
    int channels;
    int bits;
};

// Every format the clip table holds, the bank's own (11025 Hz stereo 16-bit)
// first.
inline constexpr std::array<VoiceFormat, 6> kVoiceFormats{{
    {11025, 2, 16},
    {22050, 1, 16},
    {22050, 1, 8},
    {22050, 2, 16},
    {44100, 2, 16},
    {48000, 1, 16},
}};

inline VoiceFormat voice_format(int voice) { return kVoiceFormats[voice % kVoiceFormats.size()]; }

// 200 of them at these levels stay clear of clipping. An 8-bit voice is
// louder: at the 16-bit level it would be half a step of its format.
inline double voice_amplitude(int voice) { return voice_format(voice).bits == 8 ? 0.02 : 0.004; }

inline double voice_pitch(int voice) { return 300.0 + 20.0 * voice; }

// The voice's samples in its own format, as bytes.
inline std::vector<std::uint8_t> voice_pcm(int voice, double seconds) {
    const VoiceFormat f = voice_format(voice);
    const auto samples = sound_check::tone(voice_pitch(voice), seconds, f.rate, f.channels, voice_amplitude(voice));
    std::vector<std::uint8_t> bytes;
    if (f.bits == 8) {
        // Rounded to the nearest step: cutting the low byte off would leave
        // each voice half a step below silence, and 33 of them add up to a
        // large offset.
        for (std::int16_t sample : samples)
            bytes.push_back(static_cast<std::uint8_t>(std::lround(sample / 256.0) + 128));
    } else {
        for (std::int16_t sample : samples) {
            bytes.push_back(static_cast<std::uint8_t>(sample & 0xff));
            bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xff));
        }
    }
    return bytes;
}

// The voice as a WAV file in its own format.
inline std::vector<std::uint8_t> voice_wav(int voice, double seconds) {
    const VoiceFormat f = voice_format(voice);
    return test::wav(test::pcm(static_cast<std::uint16_t>(f.channels), static_cast<std::uint32_t>(f.rate),
                               static_cast<std::uint16_t>(f.bits)),
                     voice_pcm(voice, seconds));
}

// The level the monitor shows with voices [0, voices) sounding together:
// their powers add, and a mono voice plays on both sides at its level.
inline double voices_rms(int voices) {
    double power = 0;
    for (int i = 0; i < voices; ++i) power += voice_amplitude(i) * voice_amplitude(i) / 2;
    return std::sqrt(power);
}

// How many of voices [0, voices) sound at half their level or more in
// `recording` (the monitor's 48 kHz stereo). 20 Hz apart, a window of 0.5 s
// or more tells neighbours apart.
inline int voices_heard(const std::vector<std::int16_t>& recording, int voices) {
    const sound_check::Audio audio{recording};
    int heard = 0;
    for (int i = 0; i < voices; ++i) {
        const double level =
            sound_check::tone_amplitude(audio, sound_check::MonitorRecorder::kRate, voice_pitch(i), 0, audio.frames());
        if (level >= voice_amplitude(i) / 2) ++heard;
    }
    return heard;
}

}  // namespace bench
