// Horror: dark drones, wind, wailing and shrieking voices, creaks, knocks and
// drips, heartbeats, dissonant stings, all in large, dark rooms.
#include "tools/clipgen/recipes.h"
#include "tools/clipgen/instruments.h"
#include "tools/clipgen/voice.h"

#include <cmath>

namespace clipgen {

namespace {

// Lub-dub: a low thump for the ear and a duller knock in the low mids, the
// part that still carries over a drone or through a small speaker.
Sound heartbeat(Rng& rng, int rate) {
    Sound out(static_cast<std::size_t>(0.6 * rate));
    for (double at : {0.0, 0.22}) {
        Sound beat = shaped(tone(rate, 0.3, [](double t) { return 55 + 35 * decay(t, 0.03); }), rate,
                            [](double t) { return attack_decay(t, 0.008, 0.05); });
        Sound knock = filtered(noise(rng, rate, 0.3), Biquad::bandpass(160, 1.2, rate));
        for (std::size_t i = 0; i < beat.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            out[static_cast<std::size_t>(at * rate) + i] +=
                (beat[i] + 2.5 * knock[i] * attack_decay(t, 0.004, 0.04)) * (at == 0 ? 1.0 : 0.7);
        }
    }
    return out;
}

Sound drone(Rng& rng, int rate, double seconds, double hz) {
    // Three detuned saws beating slowly against each other, darkly filtered.
    Sound out(static_cast<std::size_t>(seconds * rate));
    for (double detune : {0.993, 1.0, 1.5 * 1.004}) {
        Sound part = tone(
            rate, seconds, [hz, detune](double t) { return hz * detune * (1 + 0.003 * sine(0.2 * t)); }, 8);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] += part[i];
    }
    out = filtered(std::move(out), Biquad::lowpass(hz * 4, 1.5, rate));
    Sound air = filtered(noise(rng, rate, seconds), Biquad::lowpass(300, 0.7, rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        out[i] = (out[i] * 0.5 + air[i] * 0.6) * std::min(1.0, std::min(t / 0.6, (seconds - t) / 0.6));
    }
    return out;
}

// Wind: noise through a band-pass whose centre drifts, howling softly.
Sound wind(Rng& rng, int rate, double seconds) {
    Sound n = noise(rng, rate, seconds);
    Biquad band = Biquad::bandpass(500, 3, rate);
    for (std::size_t i = 0; i < n.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        if (i % 32 == 0) band.retune_bandpass(450 + 250 * sine(0.13 * t) + 120 * sine(0.31 * t + 0.2), 4, rate);
        n[i] = band.step(n[i]) * (0.7 + 0.3 * sine(0.21 * t));
    }
    return n;
}

// A ghostly "wooo": a pure, wavering vowel gliding in pitch.
Sound wail(Rng& rng, int rate, double seconds, double low, double high, double growl = 0.0) {
    return voice(
        rng, rate, seconds,
        {.pitch = [low, high](double u) { return (low + (high - low) * window(u)) * (1 + 0.03 * sine(u * 25)); },
         .from = kVowelU,
         .to = kVowelO,
         .breath = 0.2,
         .jitter = 0.01,
         .growl = growl,
         .attack = 0.3,
         .release = 0.6});
}

// A shriek: a high, raw "ah" that climbs, shakes and breaks off.
Sound shriek(Rng& rng, int rate, double seconds, double hz) {
    return voice(rng, rate, seconds,
                 {.pitch = [hz](double u) { return hz * (0.8 + 0.4 * u) * (1 + 0.04 * sine(u * 40)); },
                  .from = kVowelA,
                  .to = kVowelE,
                  .breath = 0.25,
                  .jitter = 0.015,
                  .growl = 0.35,
                  .growl_hz = 50,
                  .attack = 0.05,
                  .release = 0.3,
                  .bandwidth = 140});
}

// Whispering: breath alone through changing vowels.
Sound whisper(Rng& rng, int rate, double seconds) {
    const Vowel vowels[] = {kVowelI, kVowelA, kVowelU, kVowelE};
    Vowel from = vowels[static_cast<int>(rng.uniform(0, 4))], to = vowels[static_cast<int>(rng.uniform(0, 4))];
    return voice(
        rng, rate, seconds,
        {.pitch = [](double) { return 150.0; }, .from = from, .to = to, .breath = 1.0, .attack = 0.1, .release = 0.2});
}

Sound knock(Rng& rng, int rate) {
    Sound wood = filtered(noise(rng, rate, 0.2), Biquad::bandpass(180, 2, rate));
    Sound body = tone(rate, 0.2, [](double) { return 110.0; });
    for (std::size_t i = 0; i < wood.size(); ++i) wood[i] = wood[i] * 3 + body[i] * 0.5;
    return shaped(std::move(wood), rate, [](double t) { return attack_decay(t, 0.002, 0.03); });
}

// A footstep on stone: the heel, then the sole, each a hard click with a
// little of the floor's boom.
Sound footstep(Rng& rng, int rate) {
    Sound out(static_cast<std::size_t>(0.25 * rate));
    for (double at : {0.0, 0.035}) {
        Sound click = filtered(noise(rng, rate, 0.15), Biquad::bandpass(at == 0 ? 700 : 1100, 1.5, rate));
        Sound boom = filtered(noise(rng, rate, 0.15), Biquad::bandpass(200, 1.5, rate));
        for (std::size_t i = 0; i < click.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            out[static_cast<std::size_t>(at * rate) + i] +=
                (click[i] * attack_decay(t, 0.001, 0.012) + boom[i] * attack_decay(t, 0.002, 0.03)) *
                (at == 0 ? 1.0 : 0.6);
        }
    }
    return out;
}

Sound creak(Rng& rng, int rate, double seconds) {
    // Stick-slip: the hinge sticks, then slips with a click that rings the
    // door's wood and the hinge's metal. Slowly turned, the clicks come one
    // by one; as the door swings faster they run together into a groan whose
    // pitch wanders, and each slip is a little early or late and strong or
    // weak. Now and then the hinge catches and starts over.
    Sound out(static_cast<std::size_t>(seconds * rate));
    double phase = 0, catch_at = rng.uniform(0.25, 0.45), rate_scale = 1;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate, u = t / seconds;
        if (t > catch_at) {
            rate_scale = rng.uniform(0.35, 0.7);
            catch_at = t + rng.uniform(0.3, 0.6);
        }
        rate_scale += (1 - rate_scale) * 6.0 / rate;  // the hinge frees again
        const double slips = (14 + 150 * u * u + 35 * window(u) * (1 + sine(u * 2.1))) * rate_scale;
        phase += slips / rate;
        if (phase >= 1) {
            phase -= 1 + 0.08 * rng.bipolar();
            out[i] = rng.uniform(0.5, 1.0);
        }
    }
    Sound wood = filtered(out, Biquad::bandpass(430, 9, rate)), panel = filtered(out, Biquad::bandpass(820, 8, rate)),
          hinge = filtered(out, Biquad::bandpass(1900, 14, rate)),
          grit = filtered(out, Biquad::highpass(2500, 0.7, rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double u = static_cast<double>(i) / out.size();
        out[i] = (wood[i] + 0.7 * panel[i] + 0.6 * hinge[i] + 0.15 * grit[i]) * (0.5 + 0.5 * window(u)) *
                 std::min(1.0, (1 - u) * 20);
    }
    return out;
}

Sound slam(Rng& rng, int rate) {
    Sound thud = filtered(noise(rng, rate, 1.0), Biquad::lowpass(300, 0.8, rate));
    Sound low = tone(rate, 1.0, [](double t) { return 55 + 40 * decay(t, 0.05); });
    for (std::size_t i = 0; i < thud.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        thud[i] = thud[i] * attack_decay(t, 0.002, 0.08) * 2 + low[i] * attack_decay(t, 0.003, 0.2);
    }
    return thud;
}

// A sting: a cluster of strings a semitone apart, swelling and screeching.
void sting(Canvas& c, double t0, double seconds, double gain) {
    chord(c, Instrument::Brass, {84, 85, 86, 90}, t0, seconds, gain * 0.3);
    c.add(shriek(c.rng, c.rate, seconds, 1200), t0, gain * 0.3);
}

Sound drip(int rate) {
    // A drop into water: a short sine sweeping up, like a bubble closing.
    return shaped(tone(rate, 0.12, [](double t) { return 700 + 9000 * t; }), rate,
                  [](double t) { return attack_decay(t, 0.002, 0.025); });
}

}  // namespace

void creaking_door_slam(Canvas& c) {
    // The door swings slowly open on its hinge, then is slammed, under a
    // low hum that fades as the room falls still.
    Sound hum = drone(c.rng, c.rate, 4.5, 55);
    c.add(shaped(std::move(hum), c.rate, [](double t) { return std::min(1.0, 4.5 - t); }), 0.0, 0.15);
    c.add(creak(c.rng, c.rate, 2.6), 0.1, 1.6, -0.2);
    c.add(slam(c.rng, c.rate), 2.9, 2.0, 0.1);
    c.reverb(0.75, 0.28);
}

void midnight_mystery(Canvas& c) {
    // A low hum in an empty house at midnight: the clock strikes far off, a
    // floorboard creaks, a breath passes close by, something knocks twice
    // and a faint voice answers from another room.
    c.add(drone(c.rng, c.rate, c.seconds(), 49), 0.0, 0.45);
    for (double t : {0.05, 1.45}) c.add(note(Instrument::Bell, 45, 2.5, c.rate, c.rng), t, 0.45, -0.4);
    c.add(creak(c.rng, c.rate, 0.7), 0.55, 0.9, 0.5);
    Sound breath = filtered(noise(c.rng, c.rate, 0.9), Biquad::bandpass(1300, 1.2, c.rate));
    c.add(shaped(std::move(breath), c.rate, [](double t) { return window(t / 0.9) * (0.7 + 0.3 * sine(3 * t)); }), 1.2,
          0.5, -0.6);
    for (double t : {2.1, 2.42}) c.add(knock(c.rng, c.rate), t, 0.8, 0.3);
    c.add(wail(c.rng, c.rate, 1.2, 330, 420), 2.5, 0.22, -0.2);
    c.reverb(0.9, 0.45);
}

void fear(Canvas& c) {
    // The heart races while strings tremble in a cluster that climbs.
    double t = 0.05, period = 0.95;
    while (t < c.seconds() - 0.5) {
        c.add(heartbeat(c.rng, c.rate), t, 1.0);
        t += period;
        period = std::max(0.45, period * 0.9);
    }
    for (double n : {60.0, 61.0, 66.0}) {
        Sound strings = note(Instrument::Pad, n, c.seconds(), c.rate, c.rng);
        strings = shaped(std::move(strings), c.rate,
                         [s = c.seconds()](double x) { return (0.3 + 0.7 * x / s) * (0.6 + 0.4 * sine(9 * x)); });
        c.add(strings, 0.0, 0.25, (n - 62) / 6);
    }
    c.reverb(0.8, 0.3);
}

void sealed_door_haunting(Canvas& c) {
    c.add(wind(c.rng, c.rate, c.seconds()), 0.0, 0.6);
    for (double group : {0.3, 3.2})
        for (int k = 0; k < 3; ++k) c.add(knock(c.rng, c.rate), group + 0.32 * k, 0.9);
    c.add(wail(c.rng, c.rate, 2.4, 300, 420), 1.4, 0.35, 0.5);
    c.add(wail(c.rng, c.rate, 2.2, 260, 360), 4.3, 0.3, -0.5);
    c.reverb(0.9, 0.45);
}

void scary_rumble(Canvas& c) {
    Sound rumble = filtered(noise(c.rng, c.rate, c.seconds()), Biquad::lowpass(90, 1, c.rate));
    c.add(rumble, 0.0, 2.0);
    c.add(drone(c.rng, c.rate, c.seconds(), 41), 0.0, 0.5);
    sting(c, 2.5, 2.5, 1.0);
    c.reverb(0.9, 0.4);
}

// A terrified scream: a high, strained "aaah" that leaps up, quavers
// unevenly and tears (a fast flutter and a rough, breathy source), and
// cracks downward as the breath gives out.
Sound scream(Rng& rng, int rate, double seconds, double hz) {
    const double wobble = rng.uniform(6, 8);
    return voice(rng, rate, seconds,
                 {.pitch =
                      [hz, wobble, seconds](double u) {
                          const double leap = 0.75 + 0.3 * std::min(1.0, u * seconds / 0.12);
                          const double crack = u > 0.85 ? 1 - 1.5 * (u - 0.85) : 1.0;
                          return hz * leap * crack * (1 + 0.035 * sine(u * seconds * wobble) + 0.02 * sine(u * 17.3));
                      },
                  .from = {1000, 1700, 3000},
                  .to = {900, 1900, 3100},
                  .breath = 0.35,
                  .jitter = 0.03,
                  .growl = 0.55,
                  .growl_hz = 85,
                  .attack = 0.03,
                  .release = 0.25,
                  .bandwidth = 220});
}

void horror_scream(Canvas& c) {
    c.add(drone(c.rng, c.rate, c.seconds(), 55), 0.0, 0.25);
    c.add(scream(c.rng, c.rate, 2.4, 1150), 0.3, 1.0, -0.1);
    c.add(scream(c.rng, c.rate, 2.0, 1300), 3.5, 0.85, 0.2);
    c.reverb(0.8, 0.35);
}

void haunting(Canvas& c) {
    c.add(drone(c.rng, c.rate, c.seconds(), 46), 0.0, 0.5);
    c.add(wind(c.rng, c.rate, c.seconds()), 0.0, 0.4);
    for (double t = 0.5; t < c.seconds() - 1.5; t += c.rng.uniform(0.7, 1.4)) {
        double seconds = c.rng.uniform(0.4, 0.9), pan = c.rng.bipolar();
        c.add(whisper(c.rng, c.rate, seconds), t, 0.5, pan);
    }
    c.add(wail(c.rng, c.rate, 3.0, 280, 400), 5.5, 0.3);
    c.reverb(0.95, 0.5);
}

void jungle_ghosts(Canvas& c) {
    // Night insects, a warm wind through leaves, and wails from far among the trees.
    c.add(wind(c.rng, c.rate, c.seconds()), 0.0, 0.4);
    for (double t = 0.0; t < c.seconds(); t += c.rng.uniform(0.2, 0.5)) {
        double hz = c.rng.uniform(3800, 5200);
        Sound chirp = shaped(tone(c.rate, 0.08, [hz](double) { return hz; }), c.rate,
                             [](double x) { return window(x / 0.08) * (0.5 + 0.5 * sine(60 * x)); });
        c.add(chirp, t, 0.06, c.rng.bipolar());
    }
    for (double t = 0.5; t < c.seconds() - 3.5; t += c.rng.uniform(2.5, 4.0)) {
        double seconds = c.rng.uniform(2.2, 3.2), low = c.rng.uniform(250, 350), high = c.rng.uniform(450, 650);
        double pan = c.rng.bipolar();
        c.add(wail(c.rng, c.rate, seconds, low, high), t, 0.4, pan);
    }
    c.reverb(0.9, 0.4);
}

void eerie_music_box(Canvas& c) {
    // A music box running down: a minor tune, a little out of tune, ever slower.
    const std::vector<Note> tune = {{69, 1}, {72, 1}, {76, 1}, {75, 2}, {72, 1}, {71, 1}, {68, 2},
                                    {69, 1}, {64, 1}, {65, 1}, {68, 2}, {71, 1}, {69, 3}};
    double t = 0.05, bpm = 150;
    for (int round = 0; t < c.seconds() - 1; ++round) {
        t = play(c, Instrument::Bell, tune, t, bpm, 0.45, 0.2, 2.0, 0.1 * round);
        bpm *= 0.85;
    }
    c.add(drone(c.rng, c.rate, c.seconds(), 55), 0.0, 0.3);
    c.reverb(0.85, 0.45);
}

void ghost_wail(Canvas& c) {
    c.add(wail(c.rng, c.rate, c.seconds() - 0.1, 320, 560), 0.05);
    c.reverb(0.95, 0.5);
}

void male_ghost(Canvas& c) {
    c.add(wail(c.rng, c.rate, 2.4, 110, 190, 0.3), 0.05);
    c.add(wail(c.rng, c.rate, 1.7, 100, 160, 0.3), 2.3, 0.8);
    c.reverb(0.95, 0.5);
}

void female_ghost(Canvas& c) {
    c.add(wail(c.rng, c.rate, 2.5, 600, 900), 0.05);
    for (int k = 0; k < 6; ++k) {  // a soft giggle after it
        Sound hi =
            voice(c.rng, c.rate, 0.09,
                  {.pitch = [](double u) { return 700 - 100 * u; }, .from = kVowelI, .to = kVowelI, .breath = 0.5});
        c.add(hi, 2.8 + 0.15 * k, 0.5 - 0.05 * k, 0.3);
    }
    c.reverb(0.95, 0.5);
}

void ghost_cries(Canvas& c) {
    c.add(wind(c.rng, c.rate, c.seconds()), 0.0, 0.5);
    for (double t = 0.1; t < c.seconds() - 2.5; t += c.rng.uniform(1.2, 2.2)) {
        double seconds = c.rng.uniform(2.0, 3.0), low = c.rng.uniform(200, 400), high = c.rng.uniform(450, 750);
        double pan = c.rng.bipolar() * 0.8;
        c.add(wail(c.rng, c.rate, seconds, low, high), t, 0.5, pan);
    }
    c.reverb(0.95, 0.5);
}

void ghost_shriek(Canvas& c) {
    c.add(wail(c.rng, c.rate, 1.6, 400, 600), 0.05, 0.6);
    c.add(shriek(c.rng, c.rate, 2.2, 1300), 1.5, 1.0);
    c.reverb(0.95, 0.5);
}

void dripping_horror(Canvas& c) {
    // Water dripping in a cellar, left and right, over a low hum kept well
    // under the drops.
    c.add(drone(c.rng, c.rate, c.seconds(), 44), 0.0, 0.15);
    double side = 1;
    for (double t = 0.1; t < c.seconds() - 0.3; t += c.rng.uniform(0.4, 0.9), side = -side) {
        double level = c.rng.uniform(0.5, 1.0), pan = side * c.rng.uniform(0.1, 0.6);
        c.add(drip(c.rate), t, level, pan);
    }
    c.reverb(0.95, 0.5, 0.2);
}

void zombie(Canvas& c) {
    // Groans pressed out of a dead throat: low, creaking with vocal fry,
    // the mouth falling open; a wet gurgle to finish.
    auto groan = [&](double seconds, double hz, double fry) {
        return voice(c.rng, c.rate, seconds,
                     {.pitch = [hz](double u) { return hz * (1 + 0.25 * window(u) - 0.1 * u); },
                      .from = kVowelU,
                      .to = kVowelA,
                      .breath = 0.12,
                      .jitter = 0.012,
                      .growl = 0.3,
                      .growl_hz = 18,
                      .fry = fry,
                      .attack = 0.2,
                      .release = 0.4,
                      .bandwidth = 150});
    };
    c.add(groan(1.8, 82, 0.6), 0.05, 1.0, -0.3);
    c.add(groan(1.4, 70, 0.8), 2.0, 0.8, 0.4);
    c.add(groan(0.6, 95, 0.9), 3.55, 0.7, -0.1);
    c.reverb(0.6, 0.3);
}

void empty_hall(Canvas& c) {
    // A vast empty space: wind, slow footsteps, a far boom now and then.
    c.add(wind(c.rng, c.rate, c.seconds()), 0.0, 0.35);
    c.add(drone(c.rng, c.rate, c.seconds(), 36), 0.0, 0.15);
    for (double t = 1.0; t < c.seconds() - 1; t += 0.8) c.add(footstep(c.rng, c.rate), t, 0.8, 0.3 * sine(t / 10));
    for (double t : {3.0, 9.0}) c.add(slam(c.rng, c.rate), t, 0.6);
    c.reverb(1.0, 0.6, 0.3);
}

void horror_scene(Canvas& c) {
    c.add(drone(c.rng, c.rate, c.seconds(), 52), 0.0, 0.2);
    for (double t = 0.3; t < c.seconds() - 0.5; t += 0.8) c.add(heartbeat(c.rng, c.rate), t, 1.0);
    sting(c, 3.0, 2.0, 1.0);
    sting(c, 7.0, 2.0, 0.8);
    c.reverb(0.9, 0.45);
}

void weird_warble(Canvas& c) {
    // Ring-modulated tones that wobble and slide: not of this world.
    Sound a = tone(
        c.rate, c.seconds(), [](double t) { return 300 + 180 * sine(0.37 * t) + 60 * sine(5.3 * t); }, 3);
    Sound b = tone(c.rate, c.seconds(), [](double t) { return 470 + 200 * sine(0.23 * t + 0.3); });
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = a[i] * b[i];
    c.add(a, 0.0, 0.6, -0.3);
    c.add(drone(c.rng, c.rate, c.seconds(), 58), 0.0, 0.3);
    c.reverb(0.8, 0.4);
}

}  // namespace clipgen
