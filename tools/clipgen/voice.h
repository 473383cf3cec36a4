// A tiny source-filter voice: a glottal buzz (plus breath noise) through three
// vowel formants. Laughter, animal calls, ghost wails and screams are all this
// voice with different pitch contours, vowels, breath, roughness and fry.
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
// A big animal's long throat: every formant low.
inline constexpr Vowel kThroatA{450, 850, 1700};
inline constexpr Vowel kThroatO{330, 650, 1500};

struct VoiceShape {
    std::function<double(double u)> pitch;  // Hz over u = 0..1 of the call
    Vowel from = kVowelA, to = kVowelA;     // the vowel glides from one to the other
    double breath = 0.1;                    // share of noise in the source
    // Random change of each glottal period, as a share of it: a little
    // (0.01) is a living voice, a quarter is no pitch at all.
    double jitter = 0.0;
    // Roughness that keeps the pitch: the source's level flutters by `growl`
    // (0..1) at growl_hz, as in a roar, a rasp or a caw.
    double growl = 0.0;
    double growl_hz = 30;
    // Vocal fry (0..1): every other glottal pulse weaker and each pulse
    // sharper, the creak of a voice pressed low.
    double fry = 0.0;
    double attack = 0.02;  // seconds
    double release = 0.05;
    double bandwidth = 90;  // formant bandwidth, Hz: wider sounds harsher
};

// One call of `seconds`, peak about 1.
Sound voice(Rng& rng, int rate, double seconds, const VoiceShape& shape);

}  // namespace clipgen
