/*
 * Writes x as k·ln 2 + r with r near zero, sums a short power series for e^r, then scales by 2^k.
 */
#include "loudness/plain_exp.h"

#include <cmath>

namespace loudness {

double expo(double x) {
    if (x < -700) return 0.0;
    double k = std::floor(x / 0.69314718055994530942 + 0.5);
    double r = x - k * 0.69314718055994530942;
    double term = 1, sum = 1;
    for (int n = 1; n <= 13; ++n) {
        term *= r / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

}  // namespace loudness
