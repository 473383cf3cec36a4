// Small building blocks for the clip recipes: a seeded random source, sine and
// exponential made of plain double arithmetic (so the bytes never depend on
// which libm variant a CPU picks), filters, a reverb, and the stereo canvas a
// recipe draws its clip on.
#pragma once

#include "loudness/plain_exp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace clipgen {

using Sound = std::vector<double>;  // mono samples, full scale ±1

inline constexpr double kPi = 3.14159265358979323846;

// sin(2π·cycles) and cos(2π·cycles), any argument.
double sine(double cycles);
double cosine(double cycles);
using loudness::expo;  // e^x
// ln x, for x > 0.
double natural_log(double x);
// A smooth limiter: about x for small x, never beyond ±1.
double soft_clip(double x);

// splitmix64: a tiny PRNG with a fixed seed per clip.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double uniform();                      // [0, 1)
    double uniform(double lo, double hi);  // [lo, hi)
    double bipolar() { return uniform() * 2.0 - 1.0; }

private:
    std::uint64_t state_;
};

// RBJ biquad: one second-order section, direct form I.
class Biquad {
public:
    static Biquad lowpass(double hz, double q, double rate);
    static Biquad highpass(double hz, double q, double rate);
    static Biquad bandpass(double hz, double q, double rate);  // 0 dB at the centre
    double step(double x);
    // Moves the centre of a band-pass filter without resetting its state.
    void retune_bandpass(double hz, double q, double rate);

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Schroeder reverb: four combs and two all-passes per channel, with channel
// delays a little apart so a mono source comes out wide.
class Reverb {
public:
    // room 0..1 sets the size (the spacing of the echoes); the tail falls by
    // 60 dB in rt60 seconds.
    Reverb(int rate, double room, double rt60, double damping);
    void step(double in, double& left, double& right);

private:
    struct Line {
        std::vector<double> buffer;
        std::size_t pos = 0;
        double state = 0;
    };
    std::vector<Line> combs_[2];
    std::vector<double> feedback_[2];  // per comb: its delay and rt60 set it
    std::vector<Line> allpasses_[2];
    double damping_;
};

// Converts a sound between rates; low-passes first when going down.
Sound resample(const Sound& in, double in_rate, double out_rate);

// Envelope shapes of time t in seconds.
double decay(double t, double tau);                        // e^(-t/tau), 0 before 0
double attack_decay(double t, double attack, double tau);  // linear rise, then decay
double window(double u);                                   // Hann bump over u in [0, 1], 0 outside

// How a clip ends at its fixed length: its sound dies away by itself (a
// shot, a call, a phrase said for the last time), or it would go on (a bed, a
// tune, a siren) and is faded out when rendered.
enum class Ending { Decays, FadesOut };

// The stereo picture of one clip at its own rate and length. Mono clips are
// drawn in stereo too and folded down when written.
struct Canvas {
    Canvas(int rate, std::size_t frames, std::uint64_t seed, Ending ending = Ending::Decays);
    int rate;
    std::size_t frames;
    Sound left, right;
    Rng rng;
    Ending ending;

    double seconds() const { return static_cast<double>(frames) / rate; }
    // How long the fade at the end of a FadesOut clip is (0 for one that
    // decays): a fifth of the clip, 0.3 to 2.5 s. Events meant to be heard
    // whole end before it.
    double fade_seconds() const;
    // Adds a mono sound starting at t0 seconds, pan -1 (left) to 1 (right);
    // what falls past the end is dropped. Its last 5 ms fade out.
    void add(const Sound& sound, double t0, double gain = 1.0, double pan = 0.0);
    // Adds a sound again and again, every `period` seconds, as long as a
    // whole copy ends by `until` seconds (the clip's end if not given).
    void repeat(const Sound& sound, double t0, double period, double gain = 1.0, double pan = 0.0, double until = -1);
    // Runs the whole canvas through a reverb of `room` (0..1: a small room
    // to a hall), mixing `wet` of it back in. The tail is fitted to the clip:
    // a clip that decays keeps its tail short enough to die out after the
    // last sound and before the end; one that fades keeps it well inside
    // its length.
    void reverb(double room, double wet, double damping = 0.4);
    // When the drawn sound falls for good below -40 dB of its peak, seconds.
    double last_sound() const;
};

// Filtered noise and simple tones, the raw material most recipes start from.
Sound noise(Rng& rng, int rate, double seconds);
Sound filtered(Sound sound, Biquad filter);
Sound scaled(Sound sound, double gain);
// Fades a sound in over its first `in` seconds and out over its last `out`.
Sound faded(Sound sound, int rate, double in, double out);
// Multiplies a sound by env(t) of time in seconds.
template <class Env>
Sound shaped(Sound sound, int rate, Env env) {
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] *= env(static_cast<double>(i) / rate);
    return sound;
}
// A tone whose frequency in Hz follows hz(t); `harmonics` sine partials at
// 1/n amplitude (1: a pure sine, more: brighter, saw-like).
template <class Hz>
Sound tone(int rate, double seconds, Hz hz, int harmonics = 1) {
    Sound out(static_cast<std::size_t>(seconds * rate));
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        double f = hz(t);
        // sin(nθ) from the two below it: two sines per sample, however many partials.
        double two_cos = 2 * cosine(phase), below = 0, current = sine(phase), s = 0;
        for (int n = 1; n <= harmonics && n * f < 0.45 * rate; ++n) {
            s += current / n;
            double next = two_cos * current - below;
            below = current;
            current = next;
        }
        out[i] = s;
        phase += f / rate;
        phase -= static_cast<double>(static_cast<long long>(phase));
    }
    return out;
}

}  // namespace clipgen
