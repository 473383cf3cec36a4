// Many voices at once, each at a pitch of its own, so that a recording shows
// which of them were heard: voice i sounds at 300 + 20 i Hz. Shared by the
// engine's voices benchmark and the one-stream-per-voice program beside it.
#pragma once

#include "support/monitor_recorder.h"
#include "support/signal_check.h"

#include <cstdint>
#include <vector>

namespace bench {

inline constexpr int kVoiceRate = 22050;
inline constexpr int kVoiceChannels = 2;
inline constexpr double kVoiceAmplitude = 0.004;  // 200 of them stay clear of clipping

inline double voice_pitch(int voice) { return 300.0 + 20.0 * voice; }

inline std::vector<std::int16_t> voice_samples(int voice, double seconds) {
    return sound_check::tone(voice_pitch(voice), seconds, kVoiceRate, kVoiceChannels, kVoiceAmplitude);
}

// How many of voices [0, voices) sound at half their level or more in
// `recording` (the monitor's 48 kHz stereo). 20 Hz apart, a window of 0.5 s
// or more tells neighbours apart.
inline int voices_heard(const std::vector<std::int16_t>& recording, int voices) {
    const sound_check::Audio audio{recording};
    int heard = 0;
    for (int i = 0; i < voices; ++i) {
        const double level = sound_check::tone_amplitude(audio, sound_check::MonitorRecorder::kRate, voice_pitch(i),
                                                         0, audio.frames());
        if (level >= kVoiceAmplitude / 2) ++heard;
    }
    return heard;
}

}  // namespace bench
