// Transitions: short gestures between scenes. Whooshes are noise through a
// sweeping band-pass under a swell; the rest are instruments (a guzheng
// glissando, a piano run, a drum roll, a news brass stab) or hits.
#include "tools/clipgen/recipes.h"
#include "tools/clipgen/instruments.h"

#include <cmath>

namespace clipgen {

Sound whoosh(Rng& rng, int rate, double seconds, double from_hz, double to_hz) {
    Sound n = noise(rng, rate, seconds);
    Biquad band = Biquad::bandpass(from_hz, 2, rate);
    for (std::size_t i = 0; i < n.size(); ++i) {
        double u = static_cast<double>(i) / n.size();
        if (i % 16 == 0) band.retune_bandpass(from_hz * expo(u * natural_log(to_hz / from_hz)), 2.5, rate);
        n[i] = band.step(n[i]) * window(0.15 + 0.8 * u);
    }
    return n;
}

void guzheng_sweep(Canvas& c) {
    // A pentatonic glissando up the strings, then one plucked note left ringing.
    const double scale[] = {0, 2, 4, 7, 9};
    double t = 0.02;
    for (int k = 0; k < 15; ++k, t += 0.045) {
        double midi = 55 + 12 * (k / 5) + scale[k % 5];
        c.add(note(Instrument::Pluck, midi, 1.8, c.rate, c.rng), t, 0.35, -0.25 + 0.05 * k);
    }
    c.add(note(Instrument::Pluck, 79, 1.6, c.rate, c.rng), t + 0.25, 0.6);
    c.reverb(0.7, 0.35);
}

void paragraph_chime(Canvas& c) {
    // A soft pad swelling, a rising whoosh into a bright chime, and its long ring.
    c.add(whoosh(c.rng, c.rate, 2.0, 300, 3500), 0.05, 0.6);
    chord(c, Instrument::Pad, {60, 64, 67, 71}, 0.0, c.seconds() - 3.0, 0.25);
    for (int k = 0; k < 4; ++k)
        c.add(note(Instrument::Bell, 84 + 3 * k, 4.0, c.rate, c.rng), 2.0 + 0.12 * k, 0.4, -0.3 + 0.2 * k);
    c.add(note(Instrument::Bell, 96, 4.0, c.rate, c.rng), 4.5, 0.3);
    c.reverb(0.9, 0.45);
}

void record_scratch(Canvas& c) {
    // A record dragged back and forth under the needle: a hiss whose pitch follows the hand.
    Sound n = noise(c.rng, c.rate, c.seconds());
    Biquad band = Biquad::bandpass(800, 3, c.rate);
    for (std::size_t i = 0; i < n.size(); ++i) {
        double t = static_cast<double>(i) / c.rate;
        double speed = sine(t * 4.5);
        if (i % 8 == 0) band.retune_bandpass(300 + 1800 * std::fabs(speed), 3, c.rate);
        n[i] = band.step(n[i]) * (0.2 + std::fabs(speed));
    }
    c.add(n, 0.0);
}

void chirp(Canvas& c) {
    // "Jiu!": two quick bird-like up-sweeps.
    for (double t : {0.02, 0.3}) {
        Sound s = tone(
            c.rate, 0.22, [](double x) { return 1500 + 3200 * x / 0.22 + 300 * sine(40 * x); }, 2);
        c.add(shaped(std::move(s), c.rate, [](double x) { return window(x / 0.22); }), t, 1.0);
    }
    c.reverb(0.4, 0.25);
}

void leap_whoosh(Canvas& c) {
    c.add(whoosh(c.rng, c.rate, c.seconds() - 0.6, 250, 4000), 0.02, 1.0, -0.5);
    c.add(shaped(tone(
                     c.rate, 0.9, [](double t) { return 200 + 700 * t; }, 4),
                 c.rate, [](double t) { return 0.3 * window(t / 0.9); }),
          0.3, 0.5, 0.5);
    c.reverb(0.5, 0.3);
}

void piano_run(Canvas& c) {
    // An upward major arpeggio landing on a full chord.
    const double run[] = {48, 52, 55, 60, 64, 67, 72, 76, 79};
    double t = 0.02;
    for (double m : run) {
        c.add(note(Instrument::Piano, m, 1.5, c.rate, c.rng), t, 0.35, (m - 64) / 30);
        t += 0.07;
    }
    // The chord is let go before the end: the dampers fall over its last half second.
    const double held = c.seconds() - t - 0.35;
    for (double m : {60, 64, 67, 72, 84})
        c.add(faded(note(Instrument::Piano, m, held, c.rate, c.rng), c.rate, 0.001, 0.5), t + 0.05, 0.3);
    c.reverb(0.6, 0.3);
}

void impact_boom(Canvas& c) {
    // A deep hit that shakes: a crack, a heavy low-mid hit ringing like a
    // struck hull, a sub drop under it, and grit settling.
    c.add(shaped(tone(
                     c.rate, 2.0, [](double t) { return 35 + 80 * decay(t, 0.1); }, 2),
                 c.rate, [](double t) { return attack_decay(t, 0.003, 0.45) * (0.8 + 0.2 * sine(9 * t)); }),
          0.02, 0.5);
    Sound hit = filtered(noise(c.rng, c.rate, 1.5), Biquad::bandpass(320, 0.8, c.rate));
    c.add(shaped(std::move(hit), c.rate, [](double t) { return attack_decay(t, 0.002, 0.25); }), 0.02, 1.6);
    c.add(gunshot(c.rng, c.rate, 1.8), 0.02, 0.9);
    Sound grit = filtered(noise(c.rng, c.rate, 1.4), Biquad::highpass(2500, 0.7, c.rate));
    c.add(shaped(std::move(grit), c.rate,
                 [](double t) { return attack_decay(t, 0.05, 0.3) * (0.6 + 0.4 * sine(23 * t)); }),
          0.05, 0.25);
    c.reverb(0.8, 0.35);
}

void drum_roll_hit(Canvas& c) {
    // A snare roll quickening and swelling into a tom hit and a crash.
    double t = 0.02, gap = 0.09;
    while (t < 1.5) {
        c.add(snare(c.rng, c.rate), t, 0.25 + 0.4 * t / 1.5);
        t += gap;
        gap = std::max(0.035, gap * 0.93);
    }
    c.add(tom(c.rate, 90), 1.55, 1.0);
    c.add(kick(c.rate), 1.55, 1.0);
    c.add(cymbal(c.rng, c.rate, 0.6), 1.55, 0.5);
    c.reverb(0.5, 0.25);
}

void white_flash(Canvas& c) {
    // A bright sweep up into a flash: airy noise, then a glittering shimmer.
    c.add(whoosh(c.rng, c.rate, 1.0, 600, 5000), 0.02, 1.0);
    for (int k = 0; k < 10; ++k) {
        double midi = 90 + c.rng.uniform(0, 8), pan = c.rng.bipolar();
        Sound glint =
            shaped(note(Instrument::Bell, midi, 0.6, c.rate, c.rng), c.rate, [](double t) { return decay(t, 0.12); });
        c.add(glint, 0.85 + 0.04 * k, 0.25, pan);
    }
    c.reverb(0.7, 0.4);
}

void flash_blip(Canvas& c) {
    // Very short: a bright rising zip and a ping that rings away to the
    // clip's end, the room's tail with it.
    c.add(whoosh(c.rng, c.rate, 0.35, 1500, 9000), 0.01, 1.0);
    c.add(shaped(note(Instrument::Bell, 96, 0.5, c.rate, c.rng), c.rate, [](double t) { return decay(t, 0.11); }), 0.26,
          0.6);
    c.reverb(0.5, 0.35);
}

void news_sting(Canvas& c) {
    // The newsroom stab: a riser, timpani and a bright brass chord.
    c.add(whoosh(c.rng, c.rate, 1.0, 200, 2500), 0.02, 0.5);
    for (double t : {1.0, 1.15, 1.3}) c.add(tom(c.rate, 70), t, 0.8);
    chord(c, Instrument::Brass, {55, 62, 67, 71, 74}, 1.0, 2.2, 0.3);
    chord(c, Instrument::Brass, {57, 64, 69, 73, 76}, 3.2, 1.8, 0.3);
    c.add(cymbal(c.rng, c.rate, 1.6), 3.2, 0.35);
    c.reverb(0.7, 0.3);
}

void light_shimmer(Canvas& c) {
    // Soft light: high chimes twinkling over a gentle airy swell.
    c.add(shaped(filtered(noise(c.rng, c.rate, c.seconds()), Biquad::bandpass(3500, 1.5, c.rate)), c.rate,
                 [s = c.seconds()](double t) { return window(t / s); }),
          0.0, 0.3);
    const double notes[] = {84, 88, 91, 95, 96, 91, 88, 93};
    for (int k = 0; k < 14; ++k) {
        double pan = c.rng.bipolar() * 0.8;
        c.add(note(Instrument::Bell, notes[k % 8], 1.5, c.rate, c.rng), 0.05 + 0.2 * k, 0.3, pan);
    }
    c.reverb(0.8, 0.45);
}

}  // namespace clipgen
