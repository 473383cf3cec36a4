// Animal calls: the formant voice with each animal's pitch shape, vowel and
// rasp (a lion's deep growling roar, a cow's nasal moo, a dog's short bark, a
// crow's harsh caw, a donkey's see-saw bray, a wolf's long gliding howl).
#include "tools/clipgen/recipes.h"
#include "tools/clipgen/voice.h"

namespace clipgen {

void lion_roar(Canvas& c) {
    // One full roar from deep in the chest, rising and sinking, rough with
    // the throat's flutter yet holding its pitch; a grunt after it; outdoors.
    Sound roar =
        voice(c.rng, c.rate, 1.8,
              {.pitch = [](double u) { return (95 + 95 * window(0.1 + 0.75 * u) - 20 * u) * (1 + 0.01 * sine(u * 9)); },
               .from = kThroatO,
               .to = kThroatA,
               .breath = 0.15,
               .jitter = 0.012,
               .growl = 0.55,
               .growl_hz = 28,
               .attack = 0.15,
               .release = 0.5,
               .bandwidth = 130});
    Sound grunt = voice(c.rng, c.rate, 0.22,
                        {.pitch = [](double u) { return 105 - 25 * u; },
                         .from = kThroatA,
                         .to = kThroatO,
                         .breath = 0.2,
                         .jitter = 0.015,
                         .growl = 0.5,
                         .growl_hz = 24,
                         .attack = 0.02,
                         .release = 0.1,
                         .bandwidth = 150});
    c.add(roar, 0.05);
    c.add(grunt, 1.95, 0.6);
    c.reverb(0.4, 0.2);
}

void cow_moo(Canvas& c) {
    // "Mmmoooo": closed lips opening into a long, low vowel that sags at the end.
    Sound moo = voice(c.rng, c.rate, 1.6,
                      {.pitch = [](double u) { return 105 + 30 * window(0.15 + 0.85 * u) - 15 * u; },
                       .from = kVowelM,
                       .to = kVowelO,
                       .breath = 0.15,
                       .jitter = 0.01,
                       .growl = 0.15,
                       .attack = 0.15,
                       .release = 0.5});
    c.add(moo, 0.05);
    c.reverb(0.5, 0.2);
}

void dog_bark(Canvas& c) {
    // "Woof-woof ... woof-woof-woof": sharp onsets, a rough falling vowel.
    double t = 0.03;
    const int groups[] = {2, 3, 2};
    for (int n : groups) {
        for (int k = 0; k < n && t < c.seconds() - 0.2; ++k) {
            double p = c.rng.uniform(380, 460);
            Sound bark = voice(c.rng, c.rate, 0.16,
                               {.pitch = [p](double u) { return p * (1.1 - 0.4 * u); },
                                .from = kVowelA,
                                .to = kVowelO,
                                .breath = 0.3,
                                .jitter = 0.02,
                                .growl = 0.4,
                                .growl_hz = 45,
                                .attack = 0.004,
                                .release = 0.06,
                                .bandwidth = 150});
            c.add(bark, t, c.rng.uniform(0.8, 1.0), 0.1);
            t += 0.24;
        }
        t += 0.45;
    }
    c.reverb(0.4, 0.25);
}

void crow_flying_over(Canvas& c) {
    // Wing beats and caws passing from left to right.
    double s = c.seconds();
    for (double t = 0.05; t < s - 0.5; t += 0.2) {
        Sound flap = filtered(noise(c.rng, c.rate, 0.12), Biquad::bandpass(420, 1.2, c.rate));
        flap = shaped(std::move(flap), c.rate, [](double x) { return window(x / 0.12); });
        c.add(flap, t, 0.35, -0.9 + 1.8 * t / s);
    }
    for (double t : {0.2, 0.75, 1.3, 2.1}) {
        Sound caw = voice(c.rng, c.rate, 0.32,
                          {.pitch = [](double u) { return 560 - 140 * u; },
                           .from = kVowelA,
                           .to = kVowelA,
                           .breath = 0.25,
                           .jitter = 0.03,
                           .growl = 0.6,
                           .growl_hz = 60,
                           .attack = 0.01,
                           .release = 0.08,
                           .bandwidth = 220});
        c.add(caw, t, 1.0, -0.9 + 1.8 * t / s);
    }
    c.reverb(0.6, 0.3);
}

void donkey_bray(Canvas& c) {
    // "Hee-haw": a squeaky in-breath, a honking out-breath.
    double t = 0.02;
    for (int k = 0; k < 2; ++k) {
        Sound hee = voice(c.rng, c.rate, 0.22,
                          {.pitch = [](double u) { return 900 + 200 * u; },
                           .from = kVowelI,
                           .to = kVowelI,
                           .breath = 0.4,
                           .jitter = 0.02,
                           .growl = 0.3,
                           .growl_hz = 40,
                           .attack = 0.02,
                           .release = 0.05});
        Sound haw = voice(c.rng, c.rate, 0.28,
                          {.pitch = [](double u) { return 260 - 60 * u; },
                           .from = kVowelA,
                           .to = kVowelO,
                           .breath = 0.2,
                           .jitter = 0.02,
                           .growl = 0.6,
                           .growl_hz = 35,
                           .attack = 0.02,
                           .release = 0.08,
                           .bandwidth = 180});
        c.add(hee, t, 0.7);
        c.add(haw, t + 0.24);
        t += 0.55;
    }
    c.reverb(0.4, 0.2);
}

void wolf_howl(Canvas& c) {
    // A long "ooo-ooo" gliding up and down with vibrato, a second wolf answering.
    auto howl = [&](double seconds, double base) {
        return voice(
            c.rng, c.rate, seconds,
            {.pitch = [base](double u) { return base * (1 + 0.6 * window(0.1 + 0.9 * u) + 0.015 * sine(u * 30)); },
             .from = kVowelU,
             .to = kVowelO,
             .breath = 0.12,
             .attack = 0.3,
             .release = 0.6});
    };
    c.add(howl(3.2, 330), 0.1, 1.0, -0.3);
    c.add(howl(2.0, 380), 2.4, 0.6, 0.5);
    c.reverb(0.95, 0.5);
}

}  // namespace clipgen
