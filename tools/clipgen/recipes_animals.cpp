// Animal calls: the formant voice with each animal's pitch shape, vowel and
// rasp (a lion's deep growling roar, a cow's nasal moo, a dog's short bark, a
// crow's harsh caw, a donkey's see-saw bray, a wolf's long gliding howl).
#include "tools/clipgen/recipes.h"
#include "tools/clipgen/voice.h"

#include <algorithm>

namespace clipgen {

void lion_roar(Canvas& c) {
    // One full roar from deep in the chest: a rough, noisy blast whose
    // pitch can hardly be told, rising and sinking, the throat fluttering
    // and breaking into rattles; a grunt after it; outdoors.
    Sound roar =
        voice(c.rng, c.rate, 1.8,
              {.pitch = [](double u) { return (85 + 85 * window(0.1 + 0.75 * u) - 20 * u) * (1 + 0.02 * sine(u * 9)); },
               .from = kThroatO,
               .to = kThroatA,
               .breath = 0.28,
               .jitter = 0.03,
               .growl = 0.75,
               .growl_hz = 23,
               .fry = 0.25,
               .attack = 0.12,
               .release = 0.5,
               .bandwidth = 220});
    // The air forced through the open throat, as loud as the voice in it.
    Sound rush = filtered(noise(c.rng, c.rate, 1.8), Biquad::bandpass(700, 0.8, c.rate));
    rush = shaped(std::move(rush), c.rate,
                  [](double t) { return attack_decay(t, 0.15, 0.9) * (1 - 0.6 * (0.5 + 0.5 * sine(19 * t))); });
    Sound grunt = voice(c.rng, c.rate, 0.22,
                        {.pitch = [](double u) { return 100 - 25 * u; },
                         .from = kThroatA,
                         .to = kThroatO,
                         .breath = 0.45,
                         .jitter = 0.06,
                         .growl = 0.7,
                         .growl_hz = 21,
                         .attack = 0.02,
                         .release = 0.1,
                         .bandwidth = 200});
    c.add(roar, 0.05);
    c.add(rush, 0.05, 0.2);
    c.add(grunt, 1.95, 0.6);
    c.reverb(0.4, 0.2);
}

void cow_moo(Canvas& c) {
    // "Mmm-ooo-oh": closed lips opening into a long, low vowel; the voice
    // climbs most of an octave out of the hum, holds, and sags at the end.
    Sound moo =
        voice(c.rng, c.rate, 1.6,
              {.pitch = [](double u) { return 82 + 70 * window(0.05 + 0.8 * u) + 25 * window(u * 2.5) - 18 * u; },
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

namespace {
constexpr Vowel kCaw{1500, 1900, 2700};
}  // namespace

void crow_flying_over(Canvas& c) {
    // Wing beats and caws passing from left to right.
    double s = c.seconds();
    for (double t = 0.05; t < s - 0.5; t += 0.2) {
        Sound flap = filtered(noise(c.rng, c.rate, 0.12), Biquad::bandpass(420, 1.2, c.rate));
        flap = shaped(std::move(flap), c.rate, [](double x) { return window(x / 0.12); });
        c.add(flap, t, 0.35, -0.9 + 1.8 * t / s);
    }
    for (double t : {0.2, 0.75, 1.3, 2.1}) {
        // A crow's harsh "kaaw" carries its strength at 1.5-2 kHz.
        Sound caw = voice(c.rng, c.rate, 0.32,
                          {.pitch = [](double u) { return 560 - 140 * u; },
                           .from = kCaw,
                           .to = kCaw,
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
    // A long "ooo-ooo" gliding up and down, nearly a pure tone (a faint
    // second harmonic and a breath), a slow waver; a second wolf answering.
    auto howl = [&](double seconds, double base) {
        const auto hz = [base](double t, double seconds_) {
            const double u = t / seconds_;
            return base * (1 + 0.6 * window(0.1 + 0.9 * u) + 0.012 * sine(t * 5.5));
        };
        Sound out = tone(c.rate, seconds, [&](double t) { return hz(t, seconds); });
        Sound second = tone(c.rate, seconds, [&](double t) { return 2 * hz(t, seconds); });
        Sound breath = filtered(noise(c.rng, c.rate, seconds), Biquad::bandpass(base * 1.5, 2, c.rate));
        for (std::size_t i = 0; i < out.size(); ++i) out[i] += 0.12 * second[i] + 0.08 * breath[i];
        return shaped(std::move(out), c.rate, [seconds](double t) {
            return std::min({1.0, t / 0.3, (seconds - t) / 0.6});
        });
    };
    c.add(howl(3.2, 330), 0.1, 1.0, -0.3);
    c.add(howl(2.0, 380), 2.4, 0.6, 0.5);
    c.reverb(0.95, 0.5);
}

}  // namespace clipgen
