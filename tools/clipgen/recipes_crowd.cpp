// Crowds: laughter is a few laughers in front and a crowd behind, each
// laughing in bouts of "ha"s (a breath, then a voiced vowel, then a gap) at
// a pace and on a vowel of their own, swelling in and thinning out; applause is many
// clappers, each a steady train of short band-passed noise bursts with a
// colour and tempo of its own, joining in and dropping out.
#include "tools/clipgen/recipes.h"
#include "tools/clipgen/voice.h"

#include <algorithm>
#include <cmath>

namespace clipgen {

double laugher(Canvas& c, double t0, double pitch, double gain, double pan, int syllables, double tempo) {
    double t = t0;
    // A laugher's own vowel ("ha", "he", "ho", "hi"), in a throat of their
    // own size.
    const Vowel vowels[] = {kVowelA, kVowelE, kVowelO, kVowelI, kVowelA};
    const Vowel base = vowels[static_cast<int>(c.rng.uniform(0, 5))];
    const double throat = c.rng.uniform(0.88, 1.12);
    const Vowel vowel{base.f1 * throat, base.f2 * throat, base.f3 * throat};
    for (int k = 0; k < syllables; ++k) {
        // Each "ha" a little lower, shorter and softer as the breath runs out.
        const double spent = static_cast<double>(k) / syllables;
        const double length = c.rng.uniform(0.07, 0.1) * (1 - 0.2 * spent) / tempo;
        const double p = pitch * (1.15 - 0.3 * spent) * c.rng.uniform(0.97, 1.03);
        Sound h = voice(c.rng, c.rate, 0.035,
                        {.pitch = [p](double) { return p; },
                         .from = vowel,
                         .to = vowel,
                         .breath = 1.0,
                         .attack = 0.01,
                         .release = 0.015});
        Sound ha = voice(c.rng, c.rate, length,
                         {.pitch = [p](double u) { return p * (1.08 - 0.16 * u); },
                          .from = vowel,
                          .to = vowel,
                          .breath = 0.12,
                          .jitter = 0.01,
                          .attack = 0.012,
                          .release = 0.035});
        const double level = gain * (1.0 - 0.45 * spent) * c.rng.uniform(0.75, 1.0);
        c.add(h, t, 0.35 * level, pan);
        c.add(ha, t + 0.025, level, pan);
        t += 0.025 + length + c.rng.uniform(0.05, 0.11) / tempo;
    }
    return t;
}

namespace {

// A wave of laughter over [t0, t1]: three laughers in front, `crowd` behind.
// It swells in over its first second and thins out over its last third, as
// one laugher after another stops.
void laughter_wave(Canvas& c, double t0, double t1, int crowd, double gain) {
    const double span = t1 - t0;
    const auto swell = [&](double t) {
        const double u = (t - t0) / span;
        return std::min(1.0, 0.3 + (t - t0) / 1.2) * (u < 0.6 ? 1.0 : 1.0 - 1.6 * (u - 0.6));
    };
    // Every laugher keeps a pace of their own, from a slow chuckle to a
    // quick giggle, so no two laugh in step.
    const auto laugh_until = [&](double pitch, double gain_of, double pan, double start, double stop) {
        const double tempo = c.rng.uniform(0.6, 1.6);
        for (double t = start; t < stop;) {
            const int syllables = 3 + static_cast<int>(c.rng.uniform(0, 7));
            t = laugher(c, t, pitch, gain_of * swell(t), pan, syllables, tempo * c.rng.uniform(0.92, 1.08)) +
                c.rng.uniform(0.2, 0.9);
        }
    };
    const double front[][2] = {{125, -0.35}, {185, 0.05}, {270, 0.4}};
    for (const auto& [pitch, pan] : front)
        laugh_until(pitch * c.rng.uniform(0.95, 1.05), gain, pan, t0 + c.rng.uniform(0, 0.3),
                    t0 + span * c.rng.uniform(0.8, 0.95));
    for (int k = 0; k < crowd; ++k) {
        const double pitch = c.rng.uniform() < 0.5 ? c.rng.uniform(105, 170) : c.rng.uniform(200, 320);
        laugh_until(pitch, gain * c.rng.uniform(0.15, 0.35), c.rng.bipolar() * 0.9, t0 + c.rng.uniform(0, 0.8),
                    t0 + span * c.rng.uniform(0.4, 0.9));
    }
}

// Applause over [t0, t1]: the first hands start at once and the rest join
// over the first seconds, each clapping harder for its first few claps; over
// the last 40 % they stop one by one, each one's last claps softer, until a
// handful are left.
void applause(Canvas& c, double t0, double t1, int clappers, double gain) {
    const double span = t1 - t0;
    for (int k = 0; k < clappers; ++k) {
        double hz = c.rng.uniform(700, 2600);
        double tempo = c.rng.uniform(3.5, 6.0);
        double pan = c.rng.bipolar() * 0.9;
        double level = gain * c.rng.uniform(0.4, 1.0);
        Biquad colour = Biquad::bandpass(hz, 1.8, c.rate);
        Sound smack = filtered(noise(c.rng, c.rate, 0.06), colour);
        smack = shaped(std::move(smack), c.rate, [](double t) { return attack_decay(t, 0.001, 0.009); });
        // Most join early and a few late; one in eight claps on to the end.
        const double joins = t0 + std::min(0.25 * span, 2.0) * c.rng.uniform() * c.rng.uniform();
        const double stops = c.rng.uniform() < 0.125 ? t1 : t1 - 0.4 * span * std::sqrt(c.rng.uniform());
        for (double t = joins; t < stops; t += (1 + 0.12 * c.rng.bipolar()) / tempo) {
            const double warming = std::min(1.0, 0.4 + (t - joins) * 1.5);
            const double tiring = std::min(1.0, 0.3 + (stops - t) * 1.2);
            c.add(smack, t, level * warming * tiring * c.rng.uniform(0.6, 1.0), pan);
        }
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

void roaring_laughter(Canvas& c) {
    laughter_wave(c, 0.02, c.seconds() - 1.0, 24, 0.6);
    c.reverb(0.5, 0.2);
}

void audience_laughter(Canvas& c) {
    // Three jokes land: three waves, each swelling before the last has died.
    const double wave = (c.seconds() - 1.0) / 3;
    for (int k = 0; k < 3; ++k) laughter_wave(c, 0.02 + std::max(0.0, k * wave - 1.5), 0.02 + (k + 1) * wave, 16, 0.6);
    c.reverb(0.5, 0.2);
}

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
    // "Mwaa... ha-ha-ha-HA-HA-HAAA": a low drawn-out opener, then two runs of
    // quick "ha"s climbing in pitch and force, and a long falling last one,
    // in a hall.
    const VoiceShape rasp{.pitch = [](double u) { return 140 - 35 * u; },
                          .from = kVowelM,
                          .to = kVowelA,
                          .breath = 0.12,
                          .jitter = 0.01,
                          .growl = 0.25,
                          .growl_hz = 25,
                          .attack = 0.05,
                          .release = 0.2};
    c.add(voice(c.rng, c.rate, 0.9, rasp), 0.1);
    double t = 1.3;
    for (int run = 0; run < 2; ++run) {
        for (int k = 0; k < 7; ++k) {
            const double p = 120 + 9 * k + 25 * run;
            VoiceShape ha = rasp;
            ha.pitch = [p](double u) { return p * (1.1 - 0.2 * u); };
            ha.from = ha.to = kVowelA;
            ha.attack = 0.01;
            ha.release = 0.04;
            c.add(voice(c.rng, c.rate, 0.11, ha), t, 0.6 + 0.05 * k);
            t += 0.24;
        }
        t += 0.6;
    }
    VoiceShape last = rasp;
    last.pitch = [](double u) { return 190 - 90 * u; };
    last.from = last.to = kVowelA;
    last.release = 0.5;
    c.add(voice(c.rng, c.rate, 1.6, last), t, 1.0);
    c.reverb(0.7, 0.2);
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
