// Everyday sounds: telephones, coins and cans (struck metal: a few inharmonic
// modes ringing down), a train pulling in, ringtones and comic noises.
#include "tools/clipgen/recipes.h"
#include "tools/clipgen/instruments.h"
#include "tools/clipgen/speech.h"
#include "tools/clipgen/voice.h"

#include <cmath>

namespace clipgen {

namespace {

Sound struck_metal(Rng& rng, int rate, double hz, const std::vector<double>& ratios, double tau, double seconds) {
    Sound out(static_cast<std::size_t>(seconds * rate));
    double detune = rng.uniform(0.98, 1.02);
    for (std::size_t k = 0; k < ratios.size(); ++k) {
        double f = hz * ratios[k] * detune;
        if (f >= 0.45 * rate) continue;
        // Higher modes ring shorter; the decay is one factor per sample.
        double level = 1.0 / (1 + static_cast<double>(k));
        double fall = expo(-(1 + 0.5 * static_cast<double>(k)) / (tau * rate));
        for (std::size_t i = 0; i < out.size(); ++i, level *= fall)
            out[i] += sine(f * static_cast<double>(i) / rate) * level;
    }
    return out;
}

// An aluminium can knocked: a hollow, thin rattle.
Sound can_clink(Rng& rng, int rate) {
    Sound ring = struck_metal(rng, rate, rng.uniform(900, 1400), {1.0, 1.58, 2.37, 3.1}, 0.05, 0.3);
    Sound rattle = filtered(noise(rng, rate, 0.3), Biquad::bandpass(3000, 2, rate));
    for (std::size_t i = 0; i < ring.size(); ++i)
        ring[i] += rattle[i] * decay(static_cast<double>(i) / rate, 0.01) * 0.8;
    return ring;
}

// Two bells rung by a hammer at 20 Hz: the classic desk telephone.
Sound bell_ring(int rate, double seconds) {
    Sound out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        double strike = t * 20 - std::floor(t * 20);
        double bells = (std::floor(t * 20) == std::floor(t * 20 / 2) * 2) ? sine(1100 * t) + 0.4 * sine(2870 * t)
                                                                          : sine(1320 * t) + 0.4 * sine(3400 * t);
        out[i] = bells * decay(strike / 20, 0.02) * std::min(1.0, (seconds - t) / 0.02);
    }
    return out;
}

Sound fart(Rng& rng, int rate, double seconds, double hz) {
    // A flapping buzz: a low, wobbling, rough pulse through a dull resonance.
    Sound buzz = voice(rng, rate, seconds,
                       {.pitch = [hz](double u) { return hz * (1.2 - 0.5 * u) * (1 + 0.15 * sine(u * 7)); },
                        .from = kVowelU,
                        .to = kVowelO,
                        .breath = 0.3,
                        .jitter = 0.2,
                        .attack = 0.01,
                        .release = 0.08,
                        .bandwidth = 200});
    return filtered(std::move(buzz), Biquad::lowpass(900, 0.9, rate));
}

Sound boing(int rate) {
    return shaped(tone(
                      rate, 0.6, [](double t) { return 180 * (1 + 0.6 * sine(12 * t) * decay(t, 0.2)) + 60 * t; }, 2),
                  rate, [](double t) { return attack_decay(t, 0.003, 0.2); });
}

Sound slide_whistle(int rate, double seconds, bool up) {
    return shaped(tone(rate, seconds,
                       [seconds, up](double t) {
                           double u = up ? t / seconds : 1 - t / seconds;
                           return (600 + 1400 * u) * (1 + 0.01 * sine(6 * t));
                       }),
                  rate, [seconds](double t) { return window(t / seconds); });
}

Sound honk(int rate) {
    return filtered(shaped(tone(
                               rate, 0.3, [](double) { return 330.0; }, 10),
                           rate, [](double t) { return std::min(1.0, std::min(t / 0.01, (0.3 - t) / 0.03)); }),
                    Biquad::bandpass(900, 1.0, rate));
}

}  // namespace

Sound coin_ring(Rng& rng, int rate) {
    return struck_metal(rng, rate, rng.uniform(2100, 2500), {1.0, 1.47, 2.09, 2.56, 3.3}, 0.25, 0.9);
}

Sound kiss_smack(Rng& rng, int rate) {
    Sound pop = filtered(noise(rng, rate, 0.12), Biquad::bandpass(1400, 1.5, rate));
    Sound suck = tone(rate, 0.12, [](double t) { return 500 + 2500 * t; });
    for (std::size_t i = 0; i < pop.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        pop[i] = (pop[i] * 1.5 + suck[i] * 0.4) * attack_decay(t, 0.002, 0.02);
    }
    return pop;
}

void old_phone_ring(Canvas& c) {
    // Ring-ring, pause, ring-ring... and now and then someone calls to pick it up.
    // Each round ends whole before the clip does; the room's hum dies away
    // after the last.
    Sound call = speak(Phrase::AnswerThePhone, c.rate, {0.26, 55});
    const double call_seconds = static_cast<double>(call.size()) / c.rate;
    int round = 0;
    double t = 0.02;
    for (; t + 1.1 + call_seconds < c.seconds() - 1.0; t += 2.2, ++round) {
        c.add(bell_ring(c.rate, 0.4), t, 0.8);
        c.add(bell_ring(c.rate, 0.4), t + 0.6, 0.8);
        if (round % 2 == 1) c.add(call, t + 1.1, 0.9, 0.3);
    }
    Sound hum = filtered(noise(c.rng, c.rate, t + 0.5), Biquad::lowpass(250, 0.7, c.rate));
    c.add(faded(std::move(hum), c.rate, 0.2, 1.5), 0.0, 0.15);
    c.reverb(0.5, 0.3);
}

void can_collector(Canvas& c) {
    // A recycler's loudhailer call, cans clinking into his sack between calls.
    Sound call = megaphone(speak(Phrase::CanCollector, c.rate, {0.26, 50}), c.rate);
    double period = static_cast<double>(call.size()) / c.rate + 1.5;
    c.repeat(call, 0.1, period, 0.8, -0.2);
    for (double t = 0.3; t < c.seconds() - 0.4; t += c.rng.uniform(0.25, 0.9)) {
        double level = c.rng.uniform(0.2, 0.4), pan = c.rng.bipolar() * 0.7;
        c.add(can_clink(c.rng, c.rate), t, level, pan);
    }
    c.reverb(0.5, 0.25);
}

void coin_drops(Canvas& c) {
    // Coins dropped on a table: a ring, bounces, then spinning down ever faster.
    for (double start = 0.05; start < c.seconds() - 4.0; start += 2.8) {
        c.add(coin_ring(c.rng, c.rate), start, 1.0);
        c.add(coin_ring(c.rng, c.rate), start + 0.15, 0.5);
        double t = start + 0.4, gap = 0.12;
        for (int k = 0; k < 40 && gap > 0.008; ++k) {
            c.add(scaled(coin_ring(c.rng, c.rate), 0.25), t, 1.0, 0.2 * sine(t));
            t += gap;
            gap *= 0.93;
        }
    }
    c.reverb(0.4, 0.2);
}

void train_arriving(Canvas& c) {
    // Pulling in: the horn sounds as the engine draws near (its chord
    // sagging a little as it passes), the rumble swells, the wheels knock
    // over the rail joints in pairs ever further apart as it slows, and the
    // brakes squeal and hiss.
    const double s = c.seconds();
    Sound rumble = filtered(noise(c.rng, c.rate, s), Biquad::lowpass(160, 0.9, c.rate));
    c.add(shaped(std::move(rumble), c.rate, [s](double t) { return 0.35 + 0.65 * std::min(1.0, t / (0.7 * s)); }), 0.0,
          1.0);
    for (double hz : {311.0, 370.0, 466.0})
        c.add(shaped(tone(
                         c.rate, 0.7, [hz](double t) { return hz * (1.0 - 0.035 * std::min(1.0, t / 0.5)); }, 8),
                     c.rate, [](double t) { return std::min(1.0, std::min(t / 0.04, (0.7 - t) / 0.12)); }),
              0.03, 0.22);
    double gap = 0.09;
    for (double t = 0.05; t < s - 0.25; t += gap, gap *= 1.12) {
        for (double second : {0.0, 0.035}) {
            Sound clack = filtered(noise(c.rng, c.rate, 0.05), Biquad::bandpass(900, 2, c.rate));
            c.add(shaped(std::move(clack), c.rate, [](double x) { return attack_decay(x, 0.001, 0.012); }), t + second,
                  0.45 * (second == 0 ? 1.0 : 0.8));
        }
    }
    const double squeal_at = 0.55;
    Sound squeal = tone(
        c.rate, s - squeal_at, [](double t) { return 2900 * (1 + 0.004 * sine(23 * t)); }, 2);
    Sound flutter = filtered(noise(c.rng, c.rate, s - squeal_at), Biquad::lowpass(12, 0.7, c.rate));
    for (std::size_t i = 0; i < squeal.size(); ++i) {
        const double t = static_cast<double>(i) / c.rate;
        squeal[i] *= std::min(1.0, t / 0.15) * (0.6 + 8 * flutter[i]);
    }
    c.add(squeal, squeal_at, 0.12, 0.2);
    Sound hiss = filtered(noise(c.rng, c.rate, 0.45), Biquad::highpass(3000, 0.7, c.rate));
    c.add(shaped(std::move(hiss), c.rate, [](double t) { return std::min(1.0, t / 0.05) * decay(t, 0.2); }), s - 0.55,
          0.3, -0.2);
    c.reverb(0.5, 0.25);
}

void mobile_ringtone(Canvas& c) {
    // A marimba ringtone of our own looping, bouncing up a C major arpeggio
    // and skipping home, the phone buzzing on the table under it.
    const std::vector<Note> tune = {{79, 0.5}, {76, 0.5}, {79, 0.5}, {84, 0.5}, {83, 0.5}, {79, 0.5}, {76, 1},
                                    {77, 0.5}, {81, 0.5}, {79, 0.5}, {76, 0.5}, {74, 0.5}, {76, 0.5}, {72, 2}};
    for (double t = 0.05; t < c.seconds() - 0.5; t = play(c, Instrument::Marimba, tune, t, 180, 0.6, 0.0, 1.5) + 0.5) {
    }
    for (double t = 0.05; t < c.seconds() - 1; t += 2.0) {
        Sound buzz = filtered(tone(
                                  c.rate, 0.8, [](double) { return 160.0; }, 6),
                              Biquad::lowpass(600, 0.8, c.rate));
        c.add(shaped(std::move(buzz), c.rate, [](double x) { return window(x / 0.8); }), t, 0.3);
    }
    c.reverb(0.3, 0.15);
}

void farts(Canvas& c) {
    // Every kind: short squeaks, long rumbles, a stuttering run.
    for (double t = 0.05; t < c.seconds() - 1.5; t += c.rng.uniform(0.7, 1.2)) {
        double kind = c.rng.uniform();
        if (kind < 0.3) {
            double seconds = c.rng.uniform(0.15, 0.35), hz = c.rng.uniform(160, 260);
            c.add(fart(c.rng, c.rate, seconds, hz), t);
        } else if (kind < 0.7) {
            double seconds = c.rng.uniform(0.6, 1.4), hz = c.rng.uniform(70, 120);
            c.add(fart(c.rng, c.rate, seconds, hz), t);
        } else {
            for (int k = 0; k < 4; ++k) c.add(fart(c.rng, c.rate, 0.12, 110 + 20 * k), t + 0.15 * k, 0.8);
        }
    }
    c.add(fart(c.rng, c.rate, 1.2, 85), c.seconds() - 1.8);  // and a long one to finish
    c.reverb(0.3, 0.15);
}

void funny_effects(Canvas& c) {
    // A cartoon medley: boing, slide whistle up and down, honk, bonk, a laugh.
    double t = 0.05;
    for (int round = 0; t + 4.6 < c.seconds() - 0.8; ++round) {
        c.add(boing(c.rate), t);
        c.add(slide_whistle(c.rate, 0.6, true), t + 0.7, 0.7);
        c.add(slide_whistle(c.rate, 0.6, false), t + 1.3, 0.7);
        c.add(honk(c.rate), t + 2.0, 0.8);
        c.add(honk(c.rate), t + 2.35, 0.8);
        c.add(woodblock(c.rate, 800), t + 2.8, 0.8);
        c.add(woodblock(c.rate, 600), t + 2.95, 0.8);
        laugher(c, t + 3.3, 180 + 60 * round, 0.6, 0.0, 6);
        t += 4.6;
    }
    c.reverb(0.6, 0.3);
}

}  // namespace clipgen
