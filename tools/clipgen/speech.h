// Spoken phrases: espeak-ng's Mandarin voice that reads Latin letters as
// pinyin, run while the bank is built, read back and brought to the clip's
// rate, plus the effects the spoken clips put on it.
//
// espeak-ng's own tones are squashed (a falling tone drops a few semitones)
// and its pitch controls act on whole phrases. So each syllable is spoken
// alone, and a pitch-synchronous overlap-add resynthesis (which keeps the
// vowel's formants) draws the syllable's natural tone contour onto it and
// sets its length: Mandarin tones at a natural rate.
//
// Every phrase a clip says is a row of kPhrases, so that each can be checked
// for what espeak-ng makes of it: Mandarin syllables only, one for each
// character written, and never a switch into another language.
#pragma once

#include "tools/clipgen/dsp.h"

#include <array>
#include <string>
#include <vector>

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
    double syllable_seconds = 0.25;  // a full-toned syllable; a neutral one is shorter, a clause's last longer
    int pitch = 50;                  // 0..99 as espeak-ng's: 50 its own, each 80 higher an octave up
};

// The tones as Chao's five levels (1 low .. 5 high): "55" high level, "35"
// rising, "214" low dipping (at a phrase's end), "21" low (the half third
// tone before another syllable), "51" falling; anything else is a neutral
// tone, short and placed by the tone before it.
struct SpokenSyllable {
    double start, end;  // seconds in the spoken sound
    std::string tone;   // as said, sandhi applied
};

struct Spoken {
    Sound sound;
    std::vector<SpokenSyllable> syllables;
};

// The phrase spoken at `rate`, peak 1, with a few milliseconds of silence at
// either end, and where each syllable lies in it. Throws std::runtime_error,
// saying why, when espeak-ng is missing, lacks the Mandarin voice, or would
// read any of the phrase in another language.
Spoken speak_syllables(Phrase phrase, int rate, Speaker speaker = {});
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
