// Animal calls: the formant voice with each animal's pitch shape, vowel and
// rasp (a lion's low rough roar, a cow's nasal moo, a dog's short bark, a
// crow's harsh caw, a donkey's see-saw bray, a wolf's long gliding howl).
#include "tools/clipgen/recipes.h"
#include "tools/clipgen/voice.h"

namespace clipgen {

void lion_roar(Canvas& c) {
    Sound roar = voice(c.rng, c.rate, 2.2,
                       {.pitch = [](double u) { return 70 + 60 * window(0.2 + 0.8 * u); },
                        .from = kVowelO,
                        .to = kVowelA,
                        .breath = 0.45,
                        .rough = 0.25,
                        .attack = 0.25,
                        .release = 0.8,
                        .bandwidth = 160});
    Sound growl = filtered(noise(c.rng, c.rate, 2.3), Biquad::lowpass(500, 1.2, c.rate));
    growl = shaped(std::move(growl), c.rate, [](double t) { return window(t / 2.3) * (0.6 + 0.4 * sine(23 * t)); });
    c.add(roar, 0.05);
    c.add(growl, 0.05, 0.25);
    c.reverb(0.7, 0.3);
}

void cow_moo(Canvas& c) {
    // "Mmmoooo": closed lips opening into a long, low vowel that sags at the end.
    Sound moo = voice(c.rng, c.rate, 1.8,
                      {.pitch = [](double u) { return 105 + 30 * window(0.15 + 0.85 * u) - 15 * u; },
                       .from = kVowelM,
                       .to = kVowelO,
                       .breath = 0.15,
                       .rough = 0.04,
                       .attack = 0.15,
                       .release = 0.5});
    c.add(moo, 0.05);
    c.reverb(0.5, 0.2);
}

void dog_bark(Canvas& c) {
    // "Woof-woof ... woof-woof-woof": sharp onsets, a rough falling vowel.
    double t = 0.03;
    const int groups[] = {2, 3, 2, 3};
    for (int n : groups) {
        for (int k = 0; k < n && t < c.seconds() - 0.2; ++k) {
            double p = c.rng.uniform(380, 460);
            Sound bark = voice(c.rng, c.rate, 0.16,
                               {.pitch = [p](double u) { return p * (1.1 - 0.4 * u); },
                                .from = kVowelA,
                                .to = kVowelO,
                                .breath = 0.3,
                                .rough = 0.12,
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
    for (double t = 0.05; t < s - 0.2; t += 0.2) {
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
                           .rough = 0.2,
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
        Sound hee = voice(c.rng, c.rate, 0.28,
                          {.pitch = [](double u) { return 900 + 200 * u; },
                           .from = kVowelI,
                           .to = kVowelI,
                           .breath = 0.4,
                           .rough = 0.1,
                           .attack = 0.02,
                           .release = 0.05});
        Sound haw = voice(c.rng, c.rate, 0.34,
                          {.pitch = [](double u) { return 260 - 60 * u; },
                           .from = kVowelA,
                           .to = kVowelO,
                           .breath = 0.2,
                           .rough = 0.2,
                           .attack = 0.02,
                           .release = 0.08,
                           .bandwidth = 180});
        c.add(hee, t, 0.7);
        c.add(haw, t + 0.3);
        t += 0.66;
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
    c.add(howl(2.4, 380), 2.6, 0.6, 0.5);
    c.reverb(0.95, 0.5);
}

}  // namespace clipgen
