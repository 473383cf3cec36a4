// Crowds: laughter is many laughers, each a run of breathy "ha" syllables
// falling in pitch; applause is many clappers, each a steady train of short
// band-passed noise bursts with a colour and tempo of its own.
#include "tools/clipgen/recipes.h"
#include "tools/clipgen/voice.h"

namespace clipgen {

void laugher(Canvas& c, double t0, double pitch, double gain, double pan, int syllables) {
    double t = t0;
    Vowel vowel = c.rng.uniform() < 0.5 ? kVowelA : kVowelE;
    for (int k = 0; k < syllables; ++k) {
        double length = c.rng.uniform(0.09, 0.14);
        double p = pitch * (1.15 - 0.3 * k / syllables);
        Sound ha = voice(c.rng, c.rate, length,
                         {.pitch = [p](double u) { return p * (1.1 - 0.2 * u); },
                          .from = vowel,
                          .to = vowel,
                          .breath = 0.35,
                          .attack = 0.015,
                          .release = 0.04});
        c.add(ha, t, gain * (1.0 - 0.5 * k / syllables), pan);
        t += length + c.rng.uniform(0.04, 0.08);
    }
}

namespace {

// Waves of laughter from `voices` people: a wave bursts out together, then
// thins out as one laugher after another runs out of breath.
void laughing_crowd(Canvas& c, int voices, double wave_period, double gain) {
    for (double wave = 0; wave < c.seconds(); wave += wave_period) {
        for (int v = 0; v < voices; ++v) {
            double pitch = c.rng.uniform() < 0.5 ? c.rng.uniform(110, 170) : c.rng.uniform(200, 320);
            double t = wave + c.rng.uniform(0, 0.15 * wave_period);
            double stops = wave + wave_period * c.rng.uniform(0.5, 1.0);
            while (t < stops && t < c.seconds()) {
                int syllables = 3 + static_cast<int>(c.rng.uniform(0, 5));
                double fading = 1 - 0.6 * (t - wave) / wave_period;
                double level = gain * fading * c.rng.uniform(0.4, 1.0);
                double pan = c.rng.bipolar() * 0.8;
                laugher(c, t, pitch, level, pan, syllables);
                t += syllables * 0.17 + c.rng.uniform(0.2, 0.6);
            }
        }
    }
    c.reverb(0.5, 0.25);
}

void applause(Canvas& c, double t0, double t1, int clappers, double gain) {
    for (int k = 0; k < clappers; ++k) {
        double hz = c.rng.uniform(700, 2600);
        double tempo = c.rng.uniform(3.5, 6.0);
        double pan = c.rng.bipolar() * 0.9;
        double level = gain * c.rng.uniform(0.4, 1.0);
        Biquad colour = Biquad::bandpass(hz, 1.8, c.rate);
        Sound smack = filtered(noise(c.rng, c.rate, 0.06), colour);
        smack = shaped(std::move(smack), c.rate, [](double t) { return attack_decay(t, 0.001, 0.009); });
        for (double t = t0 + c.rng.uniform(0, 0.3); t < t1; t += (1 + 0.12 * c.rng.bipolar()) / tempo)
            c.add(smack, t, level * c.rng.uniform(0.6, 1.0), pan);
    }
}

// A cheer or "woo": an open vowel sliding up and down.
void cheers(Canvas& c, double t0, double t1, int count, double gain) {
    for (int k = 0; k < count; ++k) {
        double p = c.rng.uniform(180, 420);
        double length = c.rng.uniform(0.5, 1.1);
        Sound woo = voice(c.rng, c.rate, length,
                          {.pitch = [p](double u) { return p * (1 + 0.4 * window(u)); },
                           .from = kVowelU,
                           .to = kVowelO,
                           .breath = 0.3,
                           .attack = 0.08,
                           .release = 0.2});
        double at = c.rng.uniform(t0, t1);
        c.add(woo, at, gain, c.rng.bipolar() * 0.8);
    }
}

// A fingers-in-mouth whistle: a pure, sliding high tone with breath.
Sound whistle(Rng& rng, int rate, double seconds, double hz) {
    Sound s = tone(rate, seconds, [hz, seconds](double t) {
        double u = t / seconds;
        return hz * (0.8 + 0.35 * u - 0.25 * u * u * u);
    });
    Sound breath = filtered(noise(rng, rate, seconds), Biquad::bandpass(hz, 4, rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = (s[i] + 0.3 * breath[i]) * window(static_cast<double>(i) / s.size());
    return s;
}

}  // namespace

void roaring_laughter(Canvas& c) { laughing_crowd(c, 34, c.seconds() / 2, 0.5); }

void audience_laughter(Canvas& c) { laughing_crowd(c, 24, 5.0, 0.5); }

void cartoon_boy_laugh(Canvas& c) {
    // A cheeky child's "hehehe": high, quick, nasal.
    double t = 0.02;
    for (int k = 0; k < 6 && t < c.seconds(); ++k) {
        double p = 520 - 25 * k;
        Sound he = voice(c.rng, c.rate, 0.08,
                         {.pitch = [p](double u) { return p * (1.05 - 0.15 * u); },
                          .from = kVowelE,
                          .to = kVowelE,
                          .breath = 0.25,
                          .attack = 0.008,
                          .release = 0.03,
                          .bandwidth = 120});
        c.add(he, t, 1.0, 0.0);
        t += 0.16;
    }
    c.reverb(0.3, 0.3);
}

void villain_laugh(Canvas& c) {
    // "Mwa-ha-ha-ha": a low drawn-out opener, then slower, deeper "ha"s in a hall.
    Sound mwa = voice(c.rng, c.rate, 0.9,
                      {.pitch = [](double u) { return 150 - 40 * u; },
                       .from = kVowelM,
                       .to = kVowelA,
                       .breath = 0.2,
                       .rough = 0.04,
                       .attack = 0.05,
                       .release = 0.2});
    c.add(mwa, 0.1);
    double t = 1.15;
    for (int burst = 0; burst < 3; ++burst) {
        for (int k = 0; k < 5; ++k) {
            double p = 135 - 8 * k - 10 * burst;
            Sound ha = voice(c.rng, c.rate, 0.2,
                             {.pitch = [p](double u) { return p * (1.1 - 0.25 * u); },
                              .breath = 0.3,
                              .rough = 0.05,
                              .attack = 0.02,
                              .release = 0.08});
            c.add(ha, t, 1.0 - 0.1 * k);
            t += 0.3;
        }
        t += 0.7;
    }
    c.reverb(0.85, 0.45);
}

void audience_applause(Canvas& c) {
    applause(c, 0.0, c.seconds() - 0.8, 60, 0.4);
    c.reverb(0.5, 0.2);
}

void warm_applause(Canvas& c) {
    applause(c, 0.0, c.seconds() - 0.5, 90, 0.4);
    cheers(c, 0.2, c.seconds() - 1.5, 10, 0.25);
    c.reverb(0.5, 0.2);
}

void loud_applause(Canvas& c) {
    applause(c, 0.0, c.seconds() - 0.6, 120, 0.45);
    c.reverb(0.3, 0.15);
}

void offstage_applause(Canvas& c) {
    // Heard through a wall: the highs gone, the room loud.
    applause(c, 0.0, c.seconds() - 0.6, 70, 0.4);
    Biquad wall_l = Biquad::lowpass(900, 0.7, c.rate), wall_r = wall_l;
    for (std::size_t i = 0; i < c.frames; ++i) {
        c.left[i] = wall_l.step(c.left[i]);
        c.right[i] = wall_r.step(c.right[i]);
    }
    c.reverb(0.8, 0.5);
}

void crowd_jeering(Canvas& c) {
    cheers(c, 0.0, c.seconds() - 1.0, 16, 0.35);
    for (int k = 0; k < 4; ++k) {
        double seconds = c.rng.uniform(0.5, 0.9), hz = c.rng.uniform(1800, 2600);
        double at = c.rng.uniform(0, c.seconds() - 1), pan = c.rng.bipolar() * 0.7;
        c.add(whistle(c.rng, c.rate, seconds, hz), at, 0.35, pan);
    }
    for (int k = 0; k < 6; ++k) {
        double at = c.rng.uniform(0, c.seconds() - 1.2), pitch = c.rng.uniform(120, 300);
        laugher(c, at, pitch, 0.3, c.rng.bipolar() * 0.8, 5);
    }
    applause(c, 0.3, c.seconds() - 0.4, 25, 0.2);
    c.reverb(0.5, 0.25);
}

}  // namespace clipgen
