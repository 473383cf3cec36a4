// Spoken phrases: espeak-ng's Mandarin voice that reads Latin letters as
// pinyin, run while the bank is built, read back and brought to the clip's
// rate, plus the effects the spoken clips put on it.
//
// Every phrase a clip says is a row of kPhrases, so that each can be checked
// for what espeak-ng makes of it: Mandarin syllables only, one for each
// character written, and never a switch into another language.
#pragma once

#include "tools/clipgen/dsp.h"

#include <array>
#include <string>

namespace clipgen {

// The voice: Debian's "cmn" reads the tone digits of its own pinyin as
// English numbers; "cmn-latn-pinyin" reads them as tones.
inline constexpr const char* kMandarinVoice = "cmn-latn-pinyin";

enum class Phrase {
    TiredSwear,
    RongMomo,
    OvernightRiches,
    Flirting,
    SunflowerAcupoint,
    KissMe,
    DontDisturb,
    DontDisturbCross,
    Breakdown,
    TakeCover,
    FondOfYou,
    LaughAtMyMadness,
    DontShoot,
    DontStepOnMe,
    KeepMe,
    AnswerThePhone,
    CanCollector,
    EarthquakeDrill,
};

struct PhraseText {
    Phrase phrase;
    const char* words;    // UTF-8 Chinese, as a listener should hear it
    const char* reading;  // what espeak-ng is given: the words, with pinyin for any character it misreads
};

extern const std::array<PhraseText, 18> kPhrases;

struct Speaker {
    int words_per_minute = 160;
    int pitch = 50;  // espeak-ng's 0..99
};

// The phrase spoken at `rate`, peak 1, leading and trailing silence trimmed.
// Throws std::runtime_error, saying why, when espeak-ng is missing, lacks the
// Mandarin voice, or would read any of the phrase in another language.
Sound speak(Phrase phrase, int rate, Speaker speaker = {});

// espeak-ng's phonemes for the phrase (its -x output), as the voice reads it.
std::string phonemes(Phrase phrase);

// Played faster and higher (factor > 1) or slower and lower (factor < 1).
Sound pitched(const Sound& sound, double factor);
// A loudhailer: a narrow band, driven into its limit.
Sound megaphone(Sound sound, int rate);
// Distinct echoes `delay` seconds apart, each `feedback` times the last.
Sound echoed(const Sound& sound, int rate, double delay, double feedback, int count);

}  // namespace clipgen
