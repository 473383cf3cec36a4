#include "sine_fit.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace sound_check {

namespace {

// Residual power and amplitude of the least-squares fit at one frequency.
std::pair<double, double> fit_at(std::span<const float> stereo, int rate, double frequency, std::size_t first,
                                 std::size_t count) {
    // Normal equations for x = a cos + b sin + c.
    double cc = 0, ss = 0, cs = 0, c1 = 0, s1 = 0, xc = 0, xs = 0, x1 = 0;
    const double w = 2 * std::numbers::pi * frequency / rate;
    for (std::size_t i = 0; i < count; ++i) {
        const double c = std::cos(w * double(i)), s = std::sin(w * double(i));
        const double x = stereo[2 * (first + i)];
        cc += c * c, ss += s * s, cs += c * s, c1 += c, s1 += s;
        xc += x * c, xs += x * s, x1 += x;
    }
    const double n = double(count);
    // Solved by Cramer's rule: [cc cs c1; cs ss s1; c1 s1 n] (a b c) = (xc xs x1).
    const double det = cc * (ss * n - s1 * s1) - cs * (cs * n - s1 * c1) + c1 * (cs * s1 - ss * c1);
    const double a = (xc * (ss * n - s1 * s1) - cs * (xs * n - s1 * x1) + c1 * (xs * s1 - ss * x1)) / det;
    const double b = (cc * (xs * n - x1 * s1) - xc * (cs * n - s1 * c1) + c1 * (cs * x1 - xs * c1)) / det;
    const double c = (cc * (ss * x1 - s1 * xs) - cs * (cs * x1 - xs * c1) + xc * (cs * s1 - ss * c1)) / det;
    // Summed again rather than taken from the sums above: at 100 dB and more
    // the difference of those sums would be rounding.
    double residual = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double e = stereo[2 * (first + i)] - (a * std::cos(w * double(i)) + b * std::sin(w * double(i)) + c);
        residual += e * e;
    }
    return {residual / n, std::hypot(a, b)};
}

}  // namespace

// A golden-section search for the frequency whose fit leaves the least.
SineFit fit_sine(std::span<const float> stereo, int rate, double frequency, std::size_t first, std::size_t count) {
    double low = frequency - 0.5, high = frequency + 0.5;
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double x1 = high - golden * (high - low), x2 = low + golden * (high - low);
    double f1 = fit_at(stereo, rate, x1, first, count).first, f2 = fit_at(stereo, rate, x2, first, count).first;
    for (int i = 0; i < 40; ++i) {
        if (f1 < f2) {
            high = x2, x2 = x1, f2 = f1;
            x1 = high - golden * (high - low);
            f1 = fit_at(stereo, rate, x1, first, count).first;
        } else {
            low = x1, x1 = x2, f1 = f2;
            x2 = low + golden * (high - low);
            f2 = fit_at(stereo, rate, x2, first, count).first;
        }
    }
    const auto [noise, amplitude] = fit_at(stereo, rate, (low + high) / 2, first, count);
    const double signal = amplitude * amplitude / 2;
    return {noise > 0 ? 10 * std::log10(signal / noise) : 200.0, amplitude};
}

}  // namespace sound_check
