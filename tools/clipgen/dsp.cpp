#include "tools/clipgen/dsp.h"

#include <algorithm>
#include <cmath>

namespace clipgen {

double sine(double cycles) {
    double c = cycles - std::floor(cycles + 0.5);  // [-0.5, 0.5)
    if (c > 0.25) c = 0.5 - c;                     // fold onto [-0.25, 0.25]
    if (c < -0.25) c = -0.5 - c;
    double x = 2.0 * kPi * c;
    double x2 = x * x;
    // Taylor series to x^13 in Horner form: error below 1e-9 over [-π/2, π/2],
    // far finer than a 16-bit sample.
    return x * (1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 +
                                           x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800 +
                                                                                          x2 * (1.0 / 6227020800)))))));
}

double cosine(double cycles) { return sine(cycles + 0.25); }

double natural_log(double x) {
    int exponent;
    double m = std::frexp(x, &exponent);  // x = m·2^exponent, m in [0.5, 1)
    // ln m = 2·atanh(z), z = (m-1)/(m+1), |z| < 1/3: the odd series converges fast.
    double z = (m - 1) / (m + 1), z2 = z * z, term = z, sum = 0;
    for (int n = 1; n <= 41; n += 2) {
        sum += term / n;
        term *= z2;
    }
    return 2 * sum + exponent * 0.69314718055994530942;
}

double soft_clip(double x) {
    // A rational tanh: close to tanh below |x| = 3 and flat at ±1 above it.
    if (x > 3) return 1;
    if (x < -3) return -1;
    double x2 = x * x;
    return x * (27 + x2) / (27 + 9 * x2);
}

std::uint64_t Rng::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

double Rng::uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

namespace {

struct Coefficients {
    double cos_w, alpha;
};

// A sound read at a fractional position, linearly between samples; zero outside.
double sample_at(const Sound& sound, double pos) {
    if (pos < 0) return 0;
    auto i = static_cast<std::size_t>(pos);
    if (i + 1 >= sound.size()) return i < sound.size() ? sound[i] : 0.0;
    double frac = pos - static_cast<double>(i);
    return sound[i] * (1 - frac) + sound[i + 1] * frac;
}

Coefficients prewarp(double hz, double q, double rate) {
    double cycles = std::min(hz, 0.45 * rate) / rate;
    return {cosine(cycles), sine(cycles) / (2.0 * q)};
}

}  // namespace

Biquad Biquad::lowpass(double hz, double q, double rate) {
    auto [c, alpha] = prewarp(hz, q, rate);
    double a0 = 1 + alpha;
    Biquad f;
    f.b0_ = (1 - c) / 2 / a0;
    f.b1_ = (1 - c) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2 * c / a0;
    f.a2_ = (1 - alpha) / a0;
    return f;
}

Biquad Biquad::highpass(double hz, double q, double rate) {
    auto [c, alpha] = prewarp(hz, q, rate);
    double a0 = 1 + alpha;
    Biquad f;
    f.b0_ = (1 + c) / 2 / a0;
    f.b1_ = -(1 + c) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2 * c / a0;
    f.a2_ = (1 - alpha) / a0;
    return f;
}

Biquad Biquad::bandpass(double hz, double q, double rate) {
    Biquad f;
    f.retune_bandpass(hz, q, rate);
    return f;
}

void Biquad::retune_bandpass(double hz, double q, double rate) {
    auto [c, alpha] = prewarp(hz, q, rate);
    double a0 = 1 + alpha;
    b0_ = alpha / a0;
    b1_ = 0;
    b2_ = -alpha / a0;
    a1_ = -2 * c / a0;
    a2_ = (1 - alpha) / a0;
}

double Biquad::step(double x) {
    double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

Reverb::Reverb(int rate, double room, double rt60, double damping) : damping_(damping) {
    // Freeverb's tunings at 44.1 kHz, scaled to the clip's rate and room.
    static constexpr int kCombs[] = {1116, 1188, 1277, 1356};
    static constexpr int kAllpasses[] = {556, 441};
    static constexpr int kSpread = 23;
    double scale = rate / 44100.0 * (0.5 + room);
    for (int ch = 0; ch < 2; ++ch) {
        for (int length : kCombs) {
            auto delay = static_cast<std::size_t>((length + ch * kSpread) * scale) + 1;
            combs_[ch].push_back({Sound(delay)});
            // Each pass round the comb loses 60 dB × delay / rt60.
            feedback_[ch].push_back(expo(-6.907755278982137 * static_cast<double>(delay) / rate / rt60));
        }
        for (int length : kAllpasses)
            allpasses_[ch].push_back({Sound(static_cast<std::size_t>((length + ch * kSpread) * scale) + 1)});
    }
}

void Reverb::step(double in, double& left, double& right) {
    double out[2];
    for (int ch = 0; ch < 2; ++ch) {
        double sum = 0;
        for (std::size_t k = 0; k < combs_[ch].size(); ++k) {
            Line& comb = combs_[ch][k];
            double y = comb.buffer[comb.pos];
            comb.state = y * (1 - damping_) + comb.state * damping_;
            comb.buffer[comb.pos] = in + comb.state * feedback_[ch][k];
            if (++comb.pos == comb.buffer.size()) comb.pos = 0;
            sum += y;
        }
        for (Line& allpass : allpasses_[ch]) {
            double delayed = allpass.buffer[allpass.pos];
            allpass.buffer[allpass.pos] = sum + delayed * 0.5;
            if (++allpass.pos == allpass.buffer.size()) allpass.pos = 0;
            sum = delayed - sum;
        }
        out[ch] = sum * 0.25;
    }
    left = out[0];
    right = out[1];
}

Sound resample(const Sound& in, double in_rate, double out_rate) {
    Sound source = in;
    if (out_rate < in_rate) {
        // Two passes of a low-pass just under the new Nyquist keep the
        // folded-down highs faint.
        for (int pass = 0; pass < 2; ++pass)
            source = filtered(std::move(source), Biquad::lowpass(0.42 * out_rate, 0.707, in_rate));
    }
    auto frames = static_cast<std::size_t>(static_cast<double>(in.size()) * out_rate / in_rate);
    Sound out(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = sample_at(source, static_cast<double>(i) * in_rate / out_rate);
    return out;
}

double decay(double t, double tau) { return t < 0 ? 0.0 : expo(-t / tau); }

double attack_decay(double t, double attack, double tau) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return expo(-(t - attack) / tau);
}

double window(double u) { return (u <= 0 || u >= 1) ? 0.0 : 0.5 - 0.5 * cosine(u); }

Canvas::Canvas(int rate_, std::size_t frames_, std::uint64_t seed, Ending ending_)
    : rate(rate_), frames(frames_), left(frames_), right(frames_), rng(seed), ending(ending_) {}

void Canvas::add(const Sound& sound, double t0, double gain, double pan) {
    // Constant-power-ish pan: the centre keeps both channels near 0.7.
    double gl = gain * std::sqrt(0.5 * (1 - pan));
    double gr = gain * std::sqrt(0.5 * (1 + pan));
    long long start = static_cast<long long>(t0 * rate);
    // Notes and tails are often cut off while still ringing: the last few ms
    // ramp down so no cut clicks.
    std::size_t tail = std::min(sound.size() / 4, static_cast<std::size_t>(0.005 * rate));
    std::size_t tail_from = sound.size() - tail;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        long long at = start + static_cast<long long>(i);
        if (at < 0) continue;
        if (at >= static_cast<long long>(frames)) break;
        double s = sound[i];
        if (i >= tail_from) s *= static_cast<double>(sound.size() - i) / static_cast<double>(tail + 1);
        left[static_cast<std::size_t>(at)] += s * gl;
        right[static_cast<std::size_t>(at)] += s * gr;
    }
}

void Canvas::repeat(const Sound& sound, double t0, double period, double gain, double pan, double until) {
    if (until < 0) until = seconds();
    const double length = static_cast<double>(sound.size()) / rate;
    for (double t = t0; t + length <= until; t += period) add(sound, t, gain, pan);
}

double Canvas::fade_seconds() const { return ending == Ending::FadesOut ? std::clamp(0.2 * seconds(), 0.3, 2.5) : 0.0; }

double Canvas::last_sound() const {
    double peak = 0;
    for (std::size_t i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    std::size_t last = frames;
    while (last > 0 && std::max(std::fabs(left[last - 1]), std::fabs(right[last - 1])) < 0.01 * peak) --last;
    return static_cast<double>(last) / rate;
}

void Canvas::reverb(double room, double wet, double damping) {
    double rt60 = 0.25 + 3.0 * room * room;
    // A decaying clip's tail falls 30 dB between its last sound and the
    // clip's last 100 ms; a fading one rings for well under its length.
    if (ending == Ending::Decays)
        rt60 = std::min(rt60, 2 * (seconds() - 0.1 - last_sound()));
    else
        rt60 = std::min(rt60, 0.4 * seconds());
    Reverb verb(rate, room, std::max(rt60, 0.1), damping);
    // The room is fed no deep bass: a drone's lowest notes would ring on in
    // the combs of one side and not the other, and tip the balance.
    Biquad feed = Biquad::highpass(150, 0.707, rate);
    Sound wet_left(frames), wet_right(frames);
    double left_power = 0, right_power = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        verb.step(feed.step(0.5 * (left[i] + right[i])), wet_left[i], wet_right[i]);
        left_power += wet_left[i] * wet_left[i];
        right_power += wet_right[i] * wet_right[i];
    }
    // The two sides' combs resonate at different notes; a tune that falls on
    // one side's would sound from that side. Both are brought to one level.
    const double mean = 0.5 * (left_power + right_power);
    const double to_left = left_power > 0 ? std::sqrt(mean / left_power) : 1.0;
    const double to_right = right_power > 0 ? std::sqrt(mean / right_power) : 1.0;
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = left[i] * (1 - 0.5 * wet) + wet_left[i] * to_left * wet;
        right[i] = right[i] * (1 - 0.5 * wet) + wet_right[i] * to_right * wet;
    }
}

Sound noise(Rng& rng, int rate, double seconds) {
    Sound out(static_cast<std::size_t>(seconds * rate));
    for (double& s : out) s = rng.bipolar();
    return out;
}

Sound filtered(Sound sound, Biquad filter) {
    for (double& s : sound) s = filter.step(s);
    return sound;
}

Sound faded(Sound sound, int rate, double in, double out) {
    const double seconds = static_cast<double>(sound.size()) / rate;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        sound[i] *= std::clamp(std::min(t / in, (seconds - t) / out), 0.0, 1.0);
    }
    return sound;
}

Sound scaled(Sound sound, double gain) {
    for (double& s : sound) s *= gain;
    return sound;
}

}  // namespace clipgen
