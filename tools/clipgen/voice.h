// A tiny source-filter voice: a glottal buzz (plus breath noise) through three
// vowel formants. Laughter, animal calls, ghost wails and screams are all this
// voice with different pitch contours, vowels, breath and roughness.
#pragma once

#include "tools/clipgen/dsp.h"

#include <functional>

namespace clipgen {

struct Vowel {
    double f1, f2, f3;  // formant centres, Hz
};

inline constexpr Vowel kVowelA{800, 1200, 2500};
inline constexpr Vowel kVowelO{500, 850, 2400};
inline constexpr Vowel kVowelU{330, 700, 2300};
inline constexpr Vowel kVowelE{500, 1750, 2500};
inline constexpr Vowel kVowelI{300, 2200, 2950};
inline constexpr Vowel kVowelM{280, 900, 2200};  // a hum through the nose

struct VoiceShape {
    std::function<double(double u)> pitch;  // Hz over u = 0..1 of the call
    Vowel from = kVowelA, to = kVowelA;     // the vowel glides from one to the other
    double breath = 0.1;                    // share of noise in the source
    double rough = 0.0;                     // random jitter of each glottal period (growl, rasp)
    double attack = 0.02;                   // seconds
    double release = 0.05;
    double bandwidth = 90;  // formant bandwidth, Hz: wider sounds harsher
};

// One call of `seconds`, peak about 1.
Sound voice(Rng& rng, int rate, double seconds, const VoiceShape& shape);

}  // namespace clipgen
