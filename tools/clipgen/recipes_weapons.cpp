// Weapons: a shot is a crack (bright noise, a few ms, the part that cuts
// through), a report (a band of noise in the low mids, tens of ms: the body
// a small speaker still plays) and a thump under it; what makes each weapon
// is the size, the rate of fire, the mechanics around it and the space after.
#include "tools/clipgen/recipes.h"

#include <cmath>

namespace clipgen {

Sound gunshot(Rng& rng, int rate, double size) {
    const double length = 0.3 + 0.3 * size;
    Sound crack = filtered(noise(rng, rate, length), Biquad::highpass(1500, 0.7, rate));
    Sound report = filtered(noise(rng, rate, length), Biquad::bandpass(650 / std::sqrt(size), 0.7, rate));
    Sound boom = filtered(noise(rng, rate, length), Biquad::lowpass(300 / std::sqrt(size), 0.8, rate));
    Sound thump = tone(rate, length, [size](double t) { return (50 + 60 * decay(t, 0.02)) / (0.7 + 0.3 * size); });
    Sound shot(crack.size());
    for (std::size_t i = 0; i < shot.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        shot[i] =
            crack[i] * attack_decay(t, 0.0003, 0.006) * 1.4 + report[i] * attack_decay(t, 0.001, 0.04 * size) * 1.6 +
            boom[i] * attack_decay(t, 0.002, 0.07 * size) * 0.9 + thump[i] * attack_decay(t, 0.002, 0.05 * size) * 0.3;
    }
    return shot;
}

Sound metal_tink(Rng& rng, int rate, double hz) {
    // A small brass part rings at a few inharmonic modes, briefly.
    Sound out(static_cast<std::size_t>(0.25 * rate));
    const double ratios[] = {1.0, 2.32, 4.25, 6.63};
    double detune = rng.uniform(0.97, 1.03);
    for (int k = 0; k < 4; ++k) {
        double f = hz * ratios[k] * detune;
        if (f >= 0.45 * rate) continue;
        double level = 1.0 / (1 + k), fall = expo(-(1 + k) / (0.06 * rate));
        for (std::size_t i = 0; i < out.size(); ++i, level *= fall)
            out[i] += sine(f * static_cast<double>(i) / rate) * level;
    }
    return out;
}

namespace {

// A mechanical click-clack: two short, hard, resonant noise clicks.
Sound action(Rng& rng, int rate, double gap, double hz) {
    Sound out(static_cast<std::size_t>((gap + 0.08) * rate));
    for (double at : {0.0, gap}) {
        Sound click = filtered(noise(rng, rate, 0.06), Biquad::bandpass(hz, 3, rate));
        click = shaped(std::move(click), rate, [](double t) { return attack_decay(t, 0.0005, 0.008); });
        for (std::size_t i = 0; i < click.size(); ++i) out[static_cast<std::size_t>(at * rate) + i] += click[i];
        hz *= 0.8;
    }
    return out;
}

// Casings bouncing on a floor: each bounce quieter and sooner than the last.
void casing_bounces(Canvas& c, double t0, double hz, double gain, double pan) {
    double gap = 0.12;
    for (int k = 0; k < 6; ++k) {
        c.add(metal_tink(c.rng, c.rate, hz), t0, gain, pan);
        t0 += gap;
        gap *= 0.7;
        gain *= 0.7;
    }
}

// Bursts of fire until the clip's last 0.8 s, which the room rings out in.
void bursts(Canvas& c, double size, double interval, double burst_seconds, double pause) {
    const double until = c.seconds() - 0.8;
    for (double start = 0.02; start < until; start += burst_seconds + pause) {
        for (double t = start; t < start + burst_seconds && t < until; t += interval * c.rng.uniform(0.95, 1.05)) {
            double shot_size = size * c.rng.uniform(0.9, 1.1), level = c.rng.uniform(0.8, 1.0);
            double pan = c.rng.bipolar() * 0.15;
            c.add(gunshot(c.rng, c.rate, shot_size), t, level, pan);
        }
    }
}

}  // namespace

void gunshot_knockdown(Canvas& c) {
    // One shot, the target drops: a body hitting the floor (a dull thud and
    // the slap of clothes) and a casing on the floor.
    c.add(gunshot(c.rng, c.rate, 1.0), 0.02);
    Sound thud = filtered(noise(c.rng, c.rate, 0.5), Biquad::bandpass(220, 0.8, c.rate));
    c.add(shaped(std::move(thud), c.rate, [](double t) { return attack_decay(t, 0.004, 0.07); }), 0.7, 1.8);
    Sound slap = filtered(noise(c.rng, c.rate, 0.2), Biquad::bandpass(900, 1.0, c.rate));
    c.add(shaped(std::move(slap), c.rate, [](double t) { return attack_decay(t, 0.002, 0.03); }), 0.71, 0.8);
    c.add(shaped(tone(c.rate, 0.4, [](double t) { return 80 - 30 * t; }), c.rate,
                 [](double t) { return attack_decay(t, 0.004, 0.08); }),
          0.7, 0.4);
    casing_bounces(c, 0.45, 3200, 0.2, 0.4);
    c.reverb(0.6, 0.35);
}

void echoing_gunshot(Canvas& c) {
    // Off canyon walls: late, darker and softer copies, alternating sides.
    Sound shot = gunshot(c.rng, c.rate, 1.1);
    c.add(shot, 0.01);
    double gain = 0.5;
    Sound echo = shot;
    for (int k = 1; k <= 4; ++k, gain *= 0.6) {
        echo = filtered(std::move(echo), Biquad::lowpass(2500.0 / k, 0.7, c.rate));
        c.add(echo, 0.01 + 0.27 * k, gain, k % 2 ? 0.6 : -0.6);
    }
    c.reverb(0.9, 0.4);
}

void pump_action_shot(Canvas& c) {
    c.add(action(c.rng, c.rate, 0.16, 2200), 0.05, 0.6);
    c.add(gunshot(c.rng, c.rate, 1.4), 0.55);
    c.add(action(c.rng, c.rate, 0.14, 2000), 1.3, 0.6);
    c.reverb(0.5, 0.3);
}

void sniper_shot(Canvas& c) {
    // From downrange: the bullet's supersonic crack (an N-wave, a sharp rise
    // and a straight fall through zero), the rifle's report a moment later,
    // then the report again off a far hillside and, fainter, off another.
    const auto n_samples = static_cast<std::size_t>(0.0012 * c.rate) + 2;
    Sound crack(n_samples + 2);
    for (std::size_t i = 0; i < n_samples; ++i) crack[i + 1] = 1 - 2 * static_cast<double>(i) / (n_samples - 1);
    crack = filtered(std::move(crack), Biquad::highpass(700, 0.7, c.rate));
    Sound report = gunshot(c.rng, c.rate, 1.4);
    c.add(crack, 0.01, 1.2, -0.1);
    c.add(report, 0.075, 0.8);
    const struct { double at, gain, pan, dark; } echoes[] = {{0.34, 0.32, 0.5, 1500}, {0.58, 0.16, -0.45, 900}};
    for (const auto& e : echoes) c.add(filtered(report, Biquad::lowpass(e.dark, 0.7, c.rate)), e.at, e.gain, e.pan);
    c.reverb(0.55, 0.25);
}

void heavy_machine_gun(Canvas& c) {
    bursts(c, 1.5, 0.11, 1.2, 0.25);
    c.reverb(0.6, 0.3);
}

void machine_gun_fire(Canvas& c) {
    bursts(c, 0.9, 0.075, 1.0, 0.3);
    c.reverb(0.5, 0.25);
}

void grenade(Canvas& c) {
    // Pin out, the lever flies, the fuse fizzes, the grenade bounces, then the blast and debris.
    c.add(metal_tink(c.rng, c.rate, 2400), 0.05, 0.5);
    Sound fuse = filtered(noise(c.rng, c.rate, 1.6), Biquad::highpass(3000, 0.7, c.rate));
    c.add(shaped(std::move(fuse), c.rate, [](double t) { return window(t / 1.6) * (0.7 + 0.3 * sine(13 * t)); }), 0.3,
          0.25);
    c.add(metal_tink(c.rng, c.rate, 1700), 0.3, 0.4);
    for (double t : {0.8, 1.05, 1.22}) {
        Sound knock = filtered(noise(c.rng, c.rate, 0.08), Biquad::bandpass(700, 2, c.rate));
        c.add(shaped(std::move(knock), c.rate, [](double x) { return attack_decay(x, 0.001, 0.012); }), t, 0.5);
    }
    // The blast: a wide band of noise with a short low boom under it, and
    // the crack of the casing bursting.
    double boom_at = 1.9;
    Sound blast = filtered(noise(c.rng, c.rate, 2.5), Biquad::bandpass(450, 0.5, c.rate));
    c.add(shaped(std::move(blast), c.rate, [](double t) { return attack_decay(t, 0.004, 0.35); }), boom_at, 2.2);
    c.add(shaped(tone(c.rate, 2.0, [](double t) { return 40 + 50 * decay(t, 0.1); }), c.rate,
                 [](double t) { return attack_decay(t, 0.005, 0.3); }),
          boom_at, 0.5);
    c.add(gunshot(c.rng, c.rate, 2.0), boom_at, 1.0);
    for (int k = 0; k < 25; ++k) {
        double hz = c.rng.uniform(1500, 4000), at = boom_at + 0.3 + c.rng.uniform(0, 1.8);
        double level = c.rng.uniform(0.05, 0.2), pan = c.rng.bipolar();
        Sound bit = filtered(noise(c.rng, c.rate, 0.05), Biquad::bandpass(hz, 3, c.rate));
        c.add(shaped(std::move(bit), c.rate, [](double t) { return attack_decay(t, 0.001, 0.01); }), at, level, pan);
    }
    c.reverb(0.8, 0.4);
}

void shell_casings(Canvas& c) {
    for (int k = 0; k < 6; ++k) {
        double at = 0.02 + 0.2 * k + c.rng.uniform(0, 0.05), hz = c.rng.uniform(2600, 3600);
        double level = c.rng.uniform(0.6, 1.0), pan = c.rng.bipolar() * 0.6;
        casing_bounces(c, at, hz, level, pan);
    }
    c.reverb(0.4, 0.25);
}

}  // namespace clipgen
