// Little tunes and dances for the musical captions, all our own: a melody
// over chords, drums from text patterns, looped to the clip's length.
#include "tools/clipgen/recipes.h"
#include "tools/clipgen/instruments.h"
#include "tools/clipgen/voice.h"

namespace clipgen {

namespace {

// Repeats a melody (and its chord per bar, if any) until the clip ends.
void loop_melody(Canvas& c, Instrument instrument, const std::vector<Note>& melody, double bpm, double gain,
                 double pan = 0.0, double ring = 1.0) {
    // The time play returns is the start of the next pass, so the melody must take up time: if t
    // came back unchanged, the loop would not end. The half-second margin is tested only between
    // passes, not between notes.
    for (double t = 0.02; t < c.seconds() - 0.5;) t = play(c, instrument, melody, t, bpm, gain, pan, ring);
}

// Here bar is in seconds, while loop_melody takes bpm, so a caller has to derive both from one
// tempo to keep the chords under the tune.
void loop_chords(Canvas& c, Instrument instrument, const std::vector<std::vector<double>>& chords, double bar,
                 double gain) {
    // Each start is worked out from k, not from a running sum, so rounding errors don't pile up
    // over a long clip. The chords list must not be empty, since the modulo would then divide by
    // zero.
    for (std::size_t k = 0; 0.02 + k * bar < c.seconds() - 0.5; ++k)
        chord(c, instrument, chords[k % chords.size()], 0.02 + k * bar, bar, gain);
}

Sound rooster_crow(Rng& rng, int rate) {
    // "Cock-a-doodle-doo": three short rising calls and a long one that sags.
    Sound out(static_cast<std::size_t>(1.5 * rate));
    // Each short call ends 0.03 s before the next starts, for example 0.16 + 0.13 = 0.29 against
    // 0.32. The last ends at 0.5 + 0.9 = 1.4 s, inside the 1.5 s buffer.
    const double starts[] = {0.0, 0.16, 0.32, 0.5}, lengths[] = {0.13, 0.13, 0.15, 0.9},
                 pitches[] = {620, 760, 800, 900};
    for (int k = 0; k < 4; ++k) {
        double p = pitches[k];
        bool last = k == 3;
        // As u goes from 0 to 1, the first call rises from 558 to 682 Hz, while the last falls
        // from 945 to 720 Hz, slowly at first because u is squared.
        Sound call =
            voice(rng, rate, lengths[k],
                  {.pitch = [p, last](double u) { return last ? p * (1.05 - 0.25 * u * u) : p * (0.9 + 0.2 * u); },
                   .from = kVowelO,
                   .to = last ? kVowelU : kVowelA,
                   .breath = 0.2,
                   .jitter = 0.02,
                   .growl = 0.3,
                   .growl_hz = 50,
                   .attack = 0.01,
                   .release = last ? 0.25 : 0.03,
                   .bandwidth = 160});
        // The mix has no bounds check, so a later start or longer call also needs a longer buffer
        // above.
        for (std::size_t i = 0; i < call.size(); ++i) out[static_cast<std::size_t>(starts[k] * rate) + i] += call[i];
    }
    return out;
}

}  // namespace

void determination_theme(Canvas& c) {
    // A resolute minor theme: brass over held chords, timpani marking the bars.
    const double bpm = 96, bar = 4 * 60 / bpm;
    // A bar lasts 4 * 60 / 96 = 2.5 s, so the four chords take 10 s. The theme's 16 beats take the
    // same time, which brings both loops round together.
    loop_chords(c, Instrument::Pad, {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}, bar, 0.2);
    const std::vector<Note> theme = {{69, 1.5}, {71, 0.5}, {72, 1}, {76, 1}, {77, 2}, {76, 1}, {72, 1},
                                     {72, 1.5}, {74, 0.5}, {76, 1}, {79, 1}, {78, 2}, {74, 1}, {81, 1}};
    loop_melody(c, Instrument::Brass, theme, bpm, 0.4);
    pattern(c, "x...x...x.x.x...", tom(c.rate, 60), 0.02, bar / 16, c.seconds() - 0.3, 0.6);
    c.reverb(0.7, 0.3);
}

void mountain_patrol(Canvas& c) {
    // A jaunty march in a pentatonic key: reedy lead, bass, woodblock and snare.
    const double bpm = 140, beat = 60 / bpm;
    const std::vector<Note> tune = {{62, 0.5}, {64, 0.5}, {66, 1},   {69, 0.5}, {66, 0.5}, {64, 1},
                                    {62, 0.5}, {64, 0.5}, {66, 0.5}, {69, 0.5}, {71, 2},   {71, 0.5},
                                    {69, 0.5}, {66, 1},   {64, 0.5}, {66, 0.5}, {69, 1},   {66, 0.5},
                                    {64, 0.5}, {62, 0.5}, {64, 0.5}, {62, 2}};
    loop_melody(c, Instrument::Lead, tune, bpm, 0.35);
    const std::vector<Note> bass = {{38, 1}, {45, 1}, {38, 1}, {45, 1}, {43, 1}, {45, 1}, {38, 1}, {45, 1}};
    loop_melody(c, Instrument::Bass, bass, bpm, 0.4);
    // Eight steps of half a beat make one four-beat bar, shared by all three drum patterns.
    pattern(c, "x.o.x.o.", woodblock(c.rate, 900), 0.02, beat / 2, c.seconds() - 0.3, 0.35, 0.4);
    pattern(c, "..x...x.", snare(c.rng, c.rate), 0.02, beat / 2, c.seconds() - 0.3, 0.35, -0.2);
    pattern(c, "x.......", kick(c.rate), 0.02, beat / 2, c.seconds() - 0.3, 0.6);
    c.reverb(0.4, 0.2);
}

void rooster_dance(Canvas& c) {
    // A four-on-the-floor dance with a bouncing bass and a rooster crowing every few bars.
    const double bpm = 124, step = 60 / bpm / 4, until = c.seconds() - 0.4;
    pattern(c, "x...x...x...x...", kick(c.rate), 0.02, step, until, 0.8);
    pattern(c, "..x...x...x...x.", hat(c.rng, c.rate, true), 0.02, step, until, 0.25, 0.3);
    pattern(c, "....x.......x...", clap(c.rng, c.rate), 0.02, step, until, 0.4, -0.2);
    const std::vector<Note> bass = {{43, 0.5}, {55, 0.5}, {43, 0.5}, {55, 0.5},
                                    {41, 0.5}, {53, 0.5}, {46, 0.5}, {58, 0.5}};
    loop_melody(c, Instrument::Bass, bass, bpm, 0.45);
    const std::vector<Note> riff = {{67, 0.5}, {0, 0.5},  {70, 0.5}, {67, 0.5}, {72, 1},   {70, 0.5},
                                    {67, 0.5}, {65, 0.5}, {0, 0.5},  {67, 0.5}, {70, 0.5}, {67, 2}};
    loop_melody(c, Instrument::Marimba, riff, bpm, 0.35, 0.2, 1.5);
    Sound crow = rooster_crow(c.rng, c.rate);
    // The crow is rendered once and reused, every 64 steps or four bars, about 7.7 s. Stopping 2 s
    // before the end leaves room for its 1.5 s.
    for (double t = 0.02; t < c.seconds() - 2; t += 16 * 4 * step) c.add(crow, t, 0.6, -0.3);
    c.reverb(0.4, 0.15);
}

void pigsy_folk_tune(Canvas& c) {
    // A merry folk tune on a suona-like reed, a woodblock trotting, a gong every eight bars.
    const double bpm = 112, beat = 60 / bpm;
    const std::vector<Note> tune = {{67, 1},   {69, 0.5}, {72, 0.5}, {74, 1},   {72, 0.5}, {69, 0.5}, {67, 0.5},
                                    {64, 0.5}, {62, 1},   {64, 2},   {67, 0.5}, {69, 0.5}, {72, 1},   {69, 0.5},
                                    {67, 0.5}, {64, 1},   {62, 0.5}, {64, 0.5}, {67, 0.5}, {64, 0.5}, {62, 2}};
    loop_melody(c, Instrument::Lead, tune, bpm, 0.4);
    // Each chord lasts two beats, so the pair fills one four-beat bar and fits the tune's 16 beats
    // four times.
    loop_chords(c, Instrument::Pluck, {{43, 50, 55}, {48, 55, 60}}, 2 * beat, 0.2);
    pattern(c, "xoxo", woodblock(c.rate, 1100), 0.02, beat / 2, c.seconds() - 0.3, 0.3, 0.3);
    // The step here is a whole beat, not the woodblock's half, which keeps the string short for
    // such a rare stroke.
    pattern(c, "x...............................", cymbal(c.rng, c.rate, 2.5), 0.02, beat, c.seconds() - 1, 0.3, -0.2);
    c.reverb(0.5, 0.2);
}

void disco_beat(Canvas& c) {
    const double bpm = 120, step = 60 / bpm / 4, until = c.seconds() - 0.2;
    pattern(c, "x...x...x...x...", kick(c.rate), 0.02, step, until, 0.8);
    pattern(c, "..x...x...x...x.", hat(c.rng, c.rate, true), 0.02, step, until, 0.3, 0.3);
    pattern(c, "xoxoxoxoxoxoxoxo", hat(c.rng, c.rate), 0.02, step, until, 0.15, -0.3);
    pattern(c, "....x.......x...", snare(c.rng, c.rate), 0.02, step, until, 0.4);
    // Two notes an octave apart fill one beat, so this loop restarts on every kick.
    loop_melody(c, Instrument::Bass, {{45, 0.5}, {57, 0.5}}, bpm, 0.45);
    // Stabs begin two steps in and come every eight, halfway between kicks: at 0.27 s, 1.27 s and
    // so on.
    for (double t = 0.02 + 2 * step; t < until - 0.3; t += 8 * step)
        chord(c, Instrument::Brass, {69, 72, 76}, t, 0.25, 0.2);
    c.reverb(0.4, 0.2);
}

void club_edm(Canvas& c) {
    // A pumping saw chord ducking under each kick, a riser into the drop.
    const double bpm = 128, beat = 60 / bpm, until = c.seconds() - 0.3;
    Sound pad = scaled(note(Instrument::Pad, 57, c.seconds(), c.rate, c.rng), 1.0);
    for (double m : {60.0, 64.0, 69.0}) {
        Sound more = note(Instrument::Lead, m, c.seconds(), c.rate, c.rng);
        // The sum stops at the shorter sound, so notes of different lengths can't be read or
        // written past their ends.
        for (std::size_t i = 0; i < pad.size() && i < more.size(); ++i) pad[i] += more[i] * 0.6;
    }
    pad = shaped(std::move(pad), c.rate, [beat](double t) {
        // Removing the whole beats leaves the position within the beat, from 0 to 1. The 0.02 must
        // match the kick pattern's start, or the dips miss the kicks.
        double in_beat = (t - 0.02) / beat - static_cast<double>(static_cast<long long>((t - 0.02) / beat));
        // The level drops to 0.15 on the kick and is full again after a third of a beat, about
        // 0.16 s. Halfway there it is 0.575.
        return t < 0.02 ? 0.0 : 0.15 + 0.85 * std::min(1.0, in_beat * 3);
    });
    c.add(pad, 0.0, 0.2);
    pattern(c, "x", kick(c.rate), 0.02, beat, until, 0.9);
    pattern(c, ".x", hat(c.rng, c.rate, true), 0.02, beat / 2, until, 0.25, 0.2);
    // Starting 1.8 s before the end and lasting 1.5 s, the riser finishes at until, where the
    // drums stop.
    c.add(whoosh(c.rng, c.rate, 1.5, 400, 6000), c.seconds() - 1.8, 0.3);
    c.reverb(0.4, 0.2);
}

}  // namespace clipgen
