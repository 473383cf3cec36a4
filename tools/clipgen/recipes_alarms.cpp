// Sirens and alarms: bright harmonic tones whose pitch follows a cycle (wail,
// whoop, two-tone, slow air-raid rise) or that switch on and off (beeps, bells).
#include "tools/clipgen/recipes.h"
#include "tools/clipgen/speech.h"

#include <cmath>

namespace clipgen {

namespace {

// A siren tone of `harmonics` partials, softened by a low-pass so it is loud
// without being a square wave.
template <class Hz>
Sound siren(int rate, double seconds, Hz hz, int harmonics, double cutoff) {
    return filtered(tone(rate, seconds, hz, harmonics), Biquad::lowpass(cutoff, 0.7, rate));
}

// An electric bell: a hammer striking a gong about 20 times a second.
Sound electric_bell(int rate, double seconds) {
    Sound out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        double strike = t * 19 - std::floor(t * 19);
        double ring = sine(1250 * t) + 0.6 * sine(2930 * t) + 0.3 * sine(4150 * t);
        out[i] = ring * (0.4 + 0.6 * decay(strike / 19, 0.015));
    }
    return out;
}

}  // namespace

void police_siren(Canvas& c) {
    // A long wail: a slow sweep up and down between 600 and 1400 Hz.
    double period = 1.6;
    c.add(siren(
              c.rate, c.seconds(), [period](double t) { return 1000 - 400 * cosine(t / period); }, 8, 2500),
          0.0);
    c.reverb(0.6, 0.3);
}

void red_alert(Canvas& c) {
    // A klaxon "whoop" rising again and again.
    for (double t = 0.02; t < c.seconds() - 0.3; t += 0.9) {
        Sound whoop = siren(
            c.rate, 0.75, [](double x) { return 330 + 620 * x / 0.75; }, 12, 3000);
        c.add(shaped(std::move(whoop), c.rate,
                     [](double x) { return std::min(1.0, std::min(x / 0.02, (0.75 - x) / 0.05)); }),
              t);
    }
    c.reverb(0.5, 0.25);
}

void alarm_beeps(Canvas& c) {
    // A fast electronic beep, in groups of four.
    for (double group = 0.02; group < c.seconds() - 0.2; group += 1.0) {
        for (int k = 0; k < 4; ++k) {
            Sound beep = siren(
                c.rate, 0.12, [](double) { return 1050.0; }, 5, 3500);
            c.add(shaped(std::move(beep), c.rate,
                         [](double x) { return std::min(1.0, std::min(x / 0.004, (0.12 - x) / 0.004)); }),
                  group + 0.18 * k);
        }
    }
    c.reverb(0.4, 0.2);
}

void air_raid_siren(Canvas& c) {
    // A rotor siren spinning up, holding, running down: two pipes a minor third apart.
    double s = c.seconds();
    auto hz = [s](double t) {
        double u = t / s;
        double level = u < 0.3 ? u / 0.3 : u < 0.55 ? 1.0 : 1.0 - 0.6 * (u - 0.55) / 0.45;
        return 120 + 400 * level * (1 + 0.01 * sine(2 * t));
    };
    c.add(siren(c.rate, s, hz, 6, 2000), 0.0, 0.6, -0.2);
    c.add(siren(
              c.rate, s, [hz](double t) { return hz(t) * 1.19; }, 6, 2000),
          0.0, 0.5, 0.2);
    c.reverb(0.95, 0.5);
}

void earthquake_drill(Canvas& c) {
    // The drill's bell, a deep rumble shaking under everything, and the
    // loudhailer telling people to leave, again and again.
    Sound rumble = filtered(noise(c.rng, c.rate, c.seconds()), Biquad::lowpass(120, 0.9, c.rate));
    c.add(shaped(std::move(rumble), c.rate, [s = c.seconds()](double t) { return 2.0 * (0.5 + 0.5 * window(t / s)); }),
          0.0, 1.0);
    // Every round, bell and call, ends whole before the fade at the end.
    Sound call = megaphone(speak(Phrase::EarthquakeDrill, c.rate, {0.26, 45}), c.rate);
    const double round_seconds = 4.0 + static_cast<double>(call.size()) / c.rate;
    for (double t = 0.0; t + round_seconds < c.seconds() - c.fade_seconds(); t += 10.0) {
        c.add(electric_bell(c.rate, 3.5), t, 0.35, -0.3);
        c.add(call, t + 4.0, 0.7, 0.2);
    }
    c.reverb(0.7, 0.3);
}

}  // namespace clipgen
