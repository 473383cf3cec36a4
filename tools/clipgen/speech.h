// Spoken phrases: espeak-ng's Mandarin voice, run while the bank is built,
// read back and brought to the clip's rate, plus the effects the spoken clips
// put on it.
#pragma once

#include "tools/clipgen/dsp.h"

namespace clipgen {

struct Speaker {
    int words_per_minute = 160;
    int pitch = 50;  // espeak-ng's 0..99
};

// The phrase (UTF-8 Chinese) spoken at `rate`, peak 1, leading and trailing
// silence trimmed. Throws std::runtime_error when espeak-ng cannot be run.
Sound speak(const char* text, int rate, Speaker speaker = {});

// Played faster and higher (factor > 1) or slower and lower (factor < 1).
Sound pitched(const Sound& sound, double factor);
// A loudhailer: a narrow band, driven into its limit.
Sound megaphone(Sound sound, int rate);
// Distinct echoes `delay` seconds apart, each `feedback` times the last.
Sound echoed(const Sound& sound, int rate, double delay, double feedback, int count);

}  // namespace clipgen
