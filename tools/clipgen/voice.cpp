#include "tools/clipgen/voice.h"

#include <algorithm>
#include <cmath>

namespace clipgen {

Sound voice(Rng& rng, int rate, double seconds, const VoiceShape& shape) {
    auto frames = static_cast<std::size_t>(seconds * rate);
    Sound out(frames);
    Biquad formants[3];
    // A throat and mouth pass little above 5 kHz; without this the buzz and
    // breath hiss up to the Nyquist frequency in the faster clips.
    Biquad mouth = Biquad::lowpass(std::min(5000.0, 0.45 * rate), 0.707, rate);
    const double gains[3] = {1.0, 0.6, 0.3};
    double phase = 0, jitter = 0, peak = 0;
    bool weak_pulse = false;
    for (std::size_t i = 0; i < frames; ++i) {
        double u = static_cast<double>(i) / static_cast<double>(frames);
        double t = static_cast<double>(i) / rate;
        // Retuning every 32 samples is smooth enough for gliding vowels.
        if (i % 32 == 0) {
            double f[3] = {shape.from.f1 + (shape.to.f1 - shape.from.f1) * u,
                           shape.from.f2 + (shape.to.f2 - shape.from.f2) * u,
                           shape.from.f3 + (shape.to.f3 - shape.from.f3) * u};
            for (int k = 0; k < 3; ++k)
                formants[k].retune_bandpass(f[k], f[k] / (shape.bandwidth * (1 + k * 0.5)), rate);
        }
        double hz = shape.pitch(u) * (1 + jitter);
        phase += hz / rate;
        if (phase >= 1) {
            phase -= std::floor(phase);
            jitter = shape.jitter * rng.bipolar();
            weak_pulse = !weak_pulse;
        }
        // A sawtooth falling through each period: rich in harmonics like a
        // glottal pulse. Fry closes the glottis early: a sharp pulse, then
        // little until the next, and every other one weaker.
        double buzz = 1 - 2 * phase;
        if (shape.fry > 0) {
            const double pulse = 2 * expo(-phase * 14) - 0.14;
            buzz = (buzz * (1 - shape.fry) + pulse * shape.fry) * (weak_pulse ? 1 - 0.6 * shape.fry : 1.0);
        }
        buzz *= 1 - shape.growl * (0.5 + 0.5 * sine(shape.growl_hz * t));
        double source = buzz * (1 - shape.breath) + rng.bipolar() * shape.breath * 1.5;
        double s = 0;
        for (int k = 0; k < 3; ++k) s += formants[k].step(source) * gains[k];
        double env = std::min({1.0, t / shape.attack, (seconds - t) / shape.release});
        out[i] = mouth.step(s) * std::max(env, 0.0);
        peak = std::max(peak, std::fabs(out[i]));
    }
    return peak > 0 ? scaled(std::move(out), 1 / peak) : out;
}

}  // namespace clipgen
