// The generator the board draws random integers from: a 32-bit linear
// congruential one, x <- x * 214013 + 2531011 (mod 2^32), whose output is
// bits 16 to 30 of the new state (0 to 32767). It starts at 1 and is never
// seeded, so every run draws the same sequence. Free of any toolkit, so tests
// check the sequence without a window; random_integers.cpp holds the
// board's one generator.
#pragma once

#include <cstdint>

namespace app {

class RandomIntegers {
public:
    // A whole number from `low` to `high`, both included (low <= high).
    constexpr int draw(int low, int high) {
        state_ = state_ * 214013u + 2531011u;
        const int output = static_cast<int>(state_ >> 16 & 0x7fff);
        return low + output % (high - low + 1);
    }

private:
    std::uint32_t state_ = 1;
};

// A whole number from `low` to `high`, both included, from the board's one
// generator: the same sequence on every run.
int random_integer(int low, int high);

}  // namespace app
