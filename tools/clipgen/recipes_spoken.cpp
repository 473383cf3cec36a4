// The captions that are phrases: each clip speaks its phrase (espeak-ng's
// Mandarin voice) with the voice, effects and backing its mood asks for, and
// says it again as often as the clip's length needs.
#include "tools/clipgen/recipes.h"
#include "tools/clipgen/instruments.h"
#include "tools/clipgen/speech.h"

namespace clipgen {

namespace {

double length_of(const Sound& s, int rate) { return static_cast<double>(s.size()) / rate; }

// Speeds a phrase up just enough to fit `seconds`, if it is longer.
Sound fitted(const Sound& s, int rate, double seconds) {
    double over = length_of(s, rate) / seconds;
    return over > 1 ? pitched(s, over) : s;
}

// What a spoken clip leaves after its last word: time for the room to ring out.
constexpr double kLastWordsBeforeEnd = 0.8;

// The phrase every `gap` seconds after it ends, from t0, as often as it fits
// whole before the clip's last moments.
void say_again_and_again(Canvas& c, const Sound& phrase, double t0, double gap, double gain, double pan = 0.0) {
    c.repeat(phrase, t0, length_of(phrase, c.rate) + gap, gain, pan, c.seconds() - kLastWordsBeforeEnd);
}

// A sweet little backing: a music box or marimba tune looping softly, its
// last notes done ringing by the end.
void sweet_backing(Canvas& c, Instrument instrument, double gain) {
    const std::vector<Note> tune = {{72, 1}, {76, 1}, {79, 1}, {76, 1}, {77, 1}, {81, 1},
                                    {79, 2}, {76, 1}, {74, 1}, {72, 1}, {74, 1}, {76, 4}};
    const double until = c.seconds() - 3.5;
    for (double t = 0.02; t < until;) t = play(c, instrument, tune, t, 100, gain, 0.0, 1.5, 0.0, until);
}

}  // namespace

void tired_swear(Canvas& c) {
    Sound phrase = fitted(speak(Phrase::TiredSwear, c.rate, {0.2, 40}), c.rate, c.seconds() - 0.1);
    c.add(phrase, 0.03);
    c.reverb(0.3, 0.2);
}

void rong_momo(Canvas& c) {
    // The wicked old nanny: a sneaking pizzicato, her name hissed low, a needle's screech.
    const std::vector<Note> sneak = {{57, 0.5}, {0, 0.5}, {60, 0.5}, {0, 0.5},  {64, 0.5}, {63, 0.5}, {0, 1},
                                     {57, 0.5}, {0, 0.5}, {59, 0.5}, {60, 0.5}, {56, 1},   {0, 1}};
    const double until = c.seconds() - 1.5;
    for (double t = 0.02; t < until;) t = play(c, Instrument::Pluck, sneak, t, 120, 0.35, 0.2, 0.8, 0.0, until);
    Sound name = echoed(pitched(speak(Phrase::RongMomo, c.rate, {0.3, 30}), 0.85), c.rate, 0.25, 0.4, 3);
    say_again_and_again(c, name, 1.0, 3.5, 0.9, -0.1);
    for (double t = 5.0; t < c.seconds() - 2.0; t += 8.0)
        c.add(shaped(tone(
                         c.rate, 0.6, [](double x) { return 2400 + 800 * x; }, 3),
                     c.rate, [](double x) { return window(x / 0.6); }),
              t, 0.25, 0.4);
    c.reverb(0.6, 0.3);
}

void overnight_riches(Canvas& c) {
    // "Rich overnight!": shouted with glee over a shower of coins and a fanfare.
    Sound phrase = speak(Phrase::OvernightRiches, c.rate, {0.24, 75});
    say_again_and_again(c, phrase, 0.3, 2.5, 0.9);
    for (double t = 0.1; t < c.seconds() - 1.5; t += c.rng.uniform(0.05, 0.2)) {
        double level = c.rng.uniform(0.05, 0.15), pan = c.rng.bipolar();
        c.add(coin_ring(c.rng, c.rate), t, level, pan);
    }
    for (double t = 0.02; t < c.seconds() - 2; t += 6.0) chord(c, Instrument::Brass, {60, 64, 67, 72}, t, 1.5, 0.15);
    c.reverb(0.5, 0.25);
}

void flirting(Canvas& c) {
    // "Busy chatting someone up, do not disturb": a smooth phrase over slow soft chords.
    const double bar = 2.4;
    for (std::size_t k = 0; 0.02 + (k + 1) * bar < c.seconds() - 0.5; ++k) {
        const std::vector<std::vector<double>> chords = {
            {53, 57, 60, 64}, {52, 55, 59, 62}, {50, 53, 57, 60}, {55, 59, 62, 65}};
        chord(c, Instrument::Pad, chords[k % 4], 0.02 + k * bar, bar, 0.15);
        c.add(note(Instrument::Marimba, 72 + (k % 4 == 1 ? 2 : 0), 1.0, c.rate, c.rng), 0.02 + k * bar + bar / 2, 0.2,
              0.3);
    }
    Sound phrase = speak(Phrase::Flirting, c.rate, {0.27, 40});
    say_again_and_again(c, phrase, 0.6, 3.0, 0.9);
    c.reverb(0.5, 0.25);
}

void sunflower_acupoint(Canvas& c) {
    // The kung-fu move: a swish, the move's name, quick jabs, and the victim frozen in a shimmer.
    c.add(whoosh(c.rng, c.rate, 0.5, 300, 3000), 0.03, 0.6);
    Sound call = speak(Phrase::SunflowerAcupoint, c.rate, {0.23, 60});
    c.add(call, 0.5, 1.0);
    double t = 0.6 + length_of(call, c.rate);
    for (int k = 0; k < 3; ++k) c.add(woodblock(c.rate, 1400 - 200 * k), t + 0.12 * k, 0.8, -0.3 + 0.3 * k);
    for (int k = 0; k < 8; ++k)
        c.add(note(Instrument::Bell, 88 + 2 * (k % 4), 1.2, c.rate, c.rng), t + 0.5 + 0.12 * k, 0.25);
    c.reverb(0.6, 0.3);
}

void kiss_me(Canvas& c) {
    // "Give me a kiss", sweetly, and the kiss.
    sweet_backing(c, Instrument::Bell, 0.2);
    Sound phrase = pitched(speak(Phrase::KissMe, c.rate, {0.27, 80}), 1.15);
    for (double t = 0.5; t + length_of(phrase, c.rate) + 0.5 < c.seconds() - kLastWordsBeforeEnd; t += 4.5) {
        c.add(phrase, t, 0.9);
        c.add(kiss_smack(c.rng, c.rate), t + length_of(phrase, c.rate) + 0.3, 0.8, 0.2);
    }
    c.reverb(0.5, 0.25);
}

void dont_disturb(Canvas& c) {
    // "Don't bother me": said flatly, then more crossly, over a dull hum of a
    // room that dies away after the last words.
    Sound flat = speak(Phrase::DontDisturb, c.rate, {0.27, 35});
    Sound cross = speak(Phrase::DontDisturbCross, c.rate, {0.22, 60});
    double t = 0.3;
    for (; t + 2.5 + length_of(cross, c.rate) < c.seconds() - kLastWordsBeforeEnd; t += 5.0) {
        c.add(flat, t, 0.9);
        c.add(cross, t + 2.5, 1.0);
    }
    const double hum = t - 1.0;
    c.add(faded(filtered(noise(c.rng, c.rate, hum), Biquad::lowpass(300, 0.7, c.rate)), c.rate, 0.3, 1.0), 0.0, 0.15);
    chord(c, Instrument::Pad, {48, 55, 60}, 0.0, hum, 0.08);
    c.reverb(0.3, 0.2);
}

void breakdown(Canvas& c) {
    // "Breaking down": faster and higher each time, until it stutters.
    Sound phrase = speak(Phrase::Breakdown, c.rate, {0.24, 50});
    double t = 0.05, factor = 1.0;
    for (;;) {
        Sound said = pitched(phrase, factor);
        if (t + length_of(said, c.rate) > c.seconds() - kLastWordsBeforeEnd) break;
        c.add(said, t, 0.9, 0.3 * sine(t / 3));
        t += length_of(said, c.rate) + 0.3;
        factor = std::min(1.8, factor * 1.12);
    }
    c.reverb(0.4, 0.2);
}

void take_cover(Canvas& c) {
    // Shouted over the radio while shots crack nearby.
    Sound shout = megaphone(speak(Phrase::TakeCover, c.rate, {0.22, 65}), c.rate);
    c.add(shout, 0.1, 0.9);
    c.add(shout, 0.3 + length_of(shout, c.rate) + 0.6, 0.9);
    for (double t = 0.05; t < c.seconds() - 0.5; t += c.rng.uniform(0.25, 0.6)) {
        double size = c.rng.uniform(0.7, 1.2), level = c.rng.uniform(0.15, 0.35), pan = c.rng.bipolar();
        c.add(gunshot(c.rng, c.rate, size), t, level, pan);
    }
    c.reverb(0.6, 0.3);
}

void fond_of_you(Canvas& c) {
    // "I'm fond of you", in a cute high voice over a music box.
    sweet_backing(c, Instrument::Bell, 0.2);
    Sound phrase = pitched(speak(Phrase::FondOfYou, c.rate, {0.27, 75}), 1.2);
    say_again_and_again(c, phrase, 0.4, 2.0, 0.9);
    c.reverb(0.5, 0.25);
}

void laugh_at_my_madness(Canvas& c) {
    // The old verse about being laughed at as mad, recited over a guzheng.
    const std::vector<Note> plucks = {{62, 1}, {67, 0.5}, {69, 0.5}, {74, 1}, {72, 1}, {69, 1}, {67, 1}};
    const double until = c.seconds() - 2.5;
    for (double t = 0.02; t < until;) t = play(c, Instrument::Pluck, plucks, t, 90, 0.3, 0.3, 2.0, 0.0, until);
    Sound verse = speak(Phrase::LaughAtMyMadness, c.rate, {0.28, 45});
    say_again_and_again(c, verse, 0.4, 1.0, 1.0, -0.1);
    c.reverb(0.6, 0.3);
}

void dont_shoot(Canvas& c) {
    // "Don't shoot!" pleaded, then again higher; a gun is cocked between.
    Sound plea = speak(Phrase::DontShoot, c.rate, {0.24, 65});
    c.add(plea, 0.05, 1.0);
    c.add(metal_tink(c.rng, c.rate, 1800), 0.2 + length_of(plea, c.rate), 0.5, 0.4);
    c.add(woodblock(c.rate, 1500), 0.35 + length_of(plea, c.rate), 0.4, 0.4);
    c.add(pitched(plea, 1.1), 0.9 + length_of(plea, c.rate), 1.0);
    c.reverb(0.4, 0.25);
}

void dont_step_on_me(Canvas& c) {
    // A tiny creature's squeak of a voice under heavy footsteps.
    Sound squeak = pitched(speak(Phrase::DontStepOnMe, c.rate, {0.26, 85}), 1.5);
    for (double t = 0.1; t < c.seconds() - 1.0; t += 0.7) {
        Sound step = filtered(noise(c.rng, c.rate, 0.3), Biquad::lowpass(180, 0.9, c.rate));
        c.add(shaped(std::move(step), c.rate, [](double x) { return attack_decay(x, 0.005, 0.06); }), t, 1.5,
              0.4 * sine(t / 4));
    }
    say_again_and_again(c, squeak, 0.35, 1.0, 0.9);
    c.reverb(0.4, 0.2);
}

void keep_me(Canvas& c) {
    // "Please keep me", coyly, over a sweet marimba.
    sweet_backing(c, Instrument::Marimba, 0.25);
    Sound phrase = pitched(speak(Phrase::KeepMe, c.rate, {0.28, 80}), 1.1);
    say_again_and_again(c, phrase, 0.5, 2.5, 0.9);
    c.reverb(0.5, 0.25);
}

}  // namespace clipgen
