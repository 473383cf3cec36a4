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
    // A little patrol march of our own in D major pentatonic, 22 bars that
    // go somewhere: the drums set off alone, the reed states the tune and
    // answers it, a higher middle part climbs with plucked strings and brass,
    // the drums alone roll into the tune again a step higher, and a run down
    // lands on the last chord, which rings out.
    const double bpm = 140, beat = 60 / bpm, bar = 4 * beat, t0 = 0.02;
    const std::vector<Note> call = {{62, 1},   {64, 1},   {66, 0.5}, {69, 0.5}, {71, 1},
                                    {69, 0.5}, {66, 0.5}, {64, 1},   {62, 2}};
    const std::vector<Note> open_end = {{66, 0.5}, {69, 0.5}, {71, 0.5}, {74, 0.5}, {71, 1},
                                        {69, 1},   {66, 1},   {64, 0.5}, {62, 0.5}, {64, 2}};
    const std::vector<Note> home = {{71, 0.5}, {74, 0.5}, {76, 1}, {74, 0.5}, {71, 0.5},
                                    {69, 1},   {66, 1},   {64, 1}, {62, 2}};
    const std::vector<Note> climb = {{74, 1.5}, {76, 0.5}, {74, 1}, {71, 1},   {69, 1.5}, {71, 0.5}, {69, 1}, {66, 1},
                                     {64, 0.5}, {66, 0.5}, {69, 1}, {71, 0.5}, {69, 0.5}, {66, 1},   {64, 2}, {69, 2}};
    const std::vector<Note> run_down = {{78, 0.5}, {76, 0.5}, {73, 0.5}, {71, 0.5},
                                        {68, 0.5}, {66, 0.5}, {64, 1},   {64, 4}};
    // Where each part starts, in bars.
    const double intro = 0, a = 2, a_answer = 6, middle = 10, brk = 14, again = 16, coda = 20;
    const auto at = [&](double bars) { return t0 + bars * bar; };

    double t = play(c, Instrument::Lead, call, at(a), bpm, 0.35);
    play(c, Instrument::Lead, open_end, t, bpm, 0.35);
    t = play(c, Instrument::Lead, call, at(a_answer), bpm, 0.35);
    play(c, Instrument::Lead, home, t, bpm, 0.35);
    play(c, Instrument::Lead, climb, at(middle), bpm, 0.3, -0.1);
    play(c, Instrument::Pluck, {{62, 1}, {66, 1}, {69, 1}, {66, 1}, {59, 1}, {62, 1}, {66, 1}, {62, 1}}, at(middle),
         bpm, 0.25, 0.4, 1.5);
    play(c, Instrument::Pluck, {{55, 1}, {59, 1}, {62, 1}, {59, 1}, {57, 1}, {61, 1}, {64, 1}, {61, 1}},
         at(middle) + 2 * bar, bpm, 0.25, 0.4, 1.5);
    for (int k = 0; k < 4; ++k) chord(c, Instrument::Brass, {62, 66, 69}, at(middle) + k * bar, 0.3, 0.12, -0.3);
    t = play(c, Instrument::Lead, call, at(again), bpm, 0.38, 0.0, 1.0, 2);
    play(c, Instrument::Lead, home, t, bpm, 0.38, 0.0, 1.0, 2);
    t = play(c, Instrument::Brass, call, at(again), bpm, 0.16, -0.3, 1.0, -10);
    play(c, Instrument::Brass, home, t, bpm, 0.16, -0.3, 1.0, -10);
    play(c, Instrument::Lead, run_down, at(coda), bpm, 0.38, 0.0, 1.2);
    chord(c, Instrument::Brass, {52, 59, 64, 68}, at(coda) + 1.0 * bar, 2.5, 0.18);

    // The bass walks root and fifth under each part, a step higher at the end.
    const auto bass = [&](double from, double to, double root) {
        for (double b = from; b < to; ++b) {
            const double r = root + (static_cast<int>(b) % 4 == 2 ? 5 : 0);
            play(c, Instrument::Bass, {{r, 1}, {r + 7, 1}, {r, 1}, {r + 7, 1}}, at(b), bpm, 0.4);
        }
    };
    bass(a, middle, 38);
    bass(middle, brk, 43);
    bass(again, coda, 40);
    c.add(note(Instrument::Bass, 40, 2.5, c.rate, c.rng), at(coda) + bar, 0.45);

    pattern(c, "x.o.x.o.", woodblock(c.rate, 900), at(intro), beat / 2, at(brk), 0.35, 0.4);
    pattern(c, "x.o.x.o.", woodblock(c.rate, 1000), at(again), beat / 2, at(coda), 0.35, 0.4);
    pattern(c, "x.......", kick(c.rate), at(intro), beat / 2, at(coda) + bar, 0.6);
    pattern(c, "..x...x.", snare(c.rng, c.rate), at(a), beat / 2, at(brk), 0.35, -0.2);
    pattern(c, "..x...x.", snare(c.rng, c.rate), at(again), beat / 2, at(coda), 0.35, -0.2);
    pattern(c, "oxox", hat(c.rng, c.rate), at(middle), beat / 2, at(brk), 0.15, 0.3);
    // The break: a snare roll that swells into the tune's return.
    for (double r = at(brk); r < at(again) - 0.05; r += beat / 4)
        c.add(snare(c.rng, c.rate), r, 0.1 + 0.35 * (r - at(brk)) / (2 * bar), -0.2);
    c.add(cymbal(c.rng, c.rate, 2.0), at(again), 0.3, 0.2);
    c.add(kick(c.rate), at(coda) + bar, 0.8);
    c.add(cymbal(c.rng, c.rate, 2.5), at(coda) + bar, 0.35, -0.2);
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
    // A comic folk piece of our own in G major pentatonic, 22 bars: a
    // trotting woodblock and plucked chords start off, the reed's merry
    // tune and an answer on the marimba, then a heavy, lumbering middle in
    // the low brass and toms (someone staggering under a load), the tune
    // again with a gong, and a slide down to the last chord.
    const double bpm = 112, beat = 60 / bpm, bar = 4 * beat, t0 = 0.02;
    const std::vector<Note> merry = {{67, 0.5}, {69, 0.5}, {71, 1},   {74, 0.5}, {71, 0.5},
                                     {69, 1},   {67, 0.5}, {64, 0.5}, {67, 1},   {69, 2}};
    const std::vector<Note> answer = {{71, 0.5}, {74, 0.5}, {76, 1},   {74, 0.5}, {76, 0.5}, {74, 0.5},
                                      {71, 0.5}, {69, 1},   {67, 0.5}, {69, 0.5}, {67, 2}};
    const std::vector<Note> lumber = {{43, 1.5}, {45, 0.5}, {47, 2}, {45, 1.5}, {43, 0.5}, {40, 2},
                                      {43, 1},   {47, 1},   {50, 2}, {47, 1},   {45, 1},   {43, 2}};
    const std::vector<Note> slide = {{79, 0.5}, {76, 0.5}, {74, 0.5}, {71, 0.5},
                                     {69, 0.5}, {67, 0.5}, {64, 1},   {67, 4}};
    const double intro = 0, a = 2, middle = 10, again = 14, coda = 20;
    const auto at = [&](double bars) { return t0 + bars * bar; };

    for (double b = a; b < middle; b += 4) {
        const double t = play(c, Instrument::Lead, merry, at(b), bpm, 0.38);
        play(c, Instrument::Marimba, answer, t, bpm, 0.4, 0.3, 1.5);
    }
    play(c, Instrument::Brass, lumber, at(middle), bpm, 0.35, -0.1);
    for (double b = middle; b < again; b += 0.5)
        c.add(tom(c.rate, 75 - 10 * (static_cast<int>(b * 2) % 2)), at(b), 0.5);
    for (double b = again; b < coda; b += 4) {
        const double t = play(c, Instrument::Lead, merry, at(b), bpm, 0.4, 0.0, 1.0, b == again ? 0 : 2);
        play(c, Instrument::Lead, answer, t, bpm, 0.4, 0.0, 1.0, b == again ? 0 : 2);
    }
    play(c, Instrument::Lead, slide, at(coda), bpm, 0.4, 0.0, 1.2);

    // Plucked chords on the off-beats, G and C by turns; D under the turn home.
    const std::vector<std::vector<double>> chords = {{55, 59, 62}, {55, 60, 64}, {55, 59, 62}, {57, 62, 66}};
    for (double b = intro; b < coda; ++b) {
        if (b >= middle && b < again) continue;
        const auto& ch = chords[static_cast<std::size_t>(b) % chords.size()];
        for (int k = 0; k < 4; ++k) chord(c, Instrument::Pluck, ch, at(b) + (k + 0.5) * beat, 0.4, 0.12, 0.2);
    }
    const double last = at(coda) + 2 * beat;
    chord(c, Instrument::Pluck, {55, 59, 62, 67}, last, 2.0, 0.2);
    pattern(c, "xoxo", woodblock(c.rate, 1100), at(intro), beat / 2, at(middle), 0.3, 0.3);
    pattern(c, "xoxo", woodblock(c.rate, 1100), at(again), beat / 2, at(coda), 0.3, 0.3);
    for (double t : {at(again), last}) c.add(cymbal(c.rng, c.rate, 2.0), t, 0.3, -0.2);
    c.add(tom(c.rate, 55), last, 0.7);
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
