// Instruments and drums for the musical clips and the transitions, and two
// ways to play them: a melody of notes, and a drum pattern written as text.
#pragma once

#include "tools/clipgen/dsp.h"

#include <vector>

namespace clipgen {

enum class Instrument {
    Piano,    // struck string: bright attack, partials fading at different rates
    Pluck,    // plucked string (guzheng, pizzicato): Karplus-Strong
    Bell,     // music box and chimes: inharmonic partials, long ring
    Marimba,  // wooden bar: short, round
    Lead,     // reedy lead (suona, synth): saw with vibrato
    Bass,     // low saw through a closing low-pass
    Pad,      // soft sustained chord tone
    Brass,    // saw with a swelling brightness
};

double midi_hz(double note);
// One note of an instrument, `seconds` long including its ring.
Sound note(Instrument instrument, double midi, double seconds, int rate, Rng& rng);

struct Note {
    double midi;  // 0: a rest
    double beats;
};

// Plays notes in turn from t0 at `bpm`, each ringing `ring` times its length;
// none starts after `until` seconds (the clip's end if not given). Returns
// the time after the last note.
double play(Canvas& canvas, Instrument instrument, const std::vector<Note>& notes, double t0, double bpm, double gain,
            double pan = 0.0, double ring = 1.0, double transpose = 0.0, double until = -1);
// Plays a chord (notes at once) of `seconds`.
void chord(Canvas& canvas, Instrument instrument, const std::vector<double>& midis, double t0, double seconds,
           double gain, double pan = 0.0);

Sound kick(int rate);
Sound snare(Rng& rng, int rate);
Sound hat(Rng& rng, int rate, bool open = false);
Sound clap(Rng& rng, int rate);
Sound tom(int rate, double hz);
Sound woodblock(int rate, double hz);
Sound cymbal(Rng& rng, int rate, double seconds);  // crash, or a gong when lowered

// A drum pattern: 'x' a hit at full gain, 'o' a softer one, anything else a
// rest; one character per `step` seconds, from t0 to `until`, repeating.
void pattern(Canvas& canvas, const char* steps, const Sound& hit, double t0, double step, double until, double gain,
             double pan = 0.0);

}  // namespace clipgen
