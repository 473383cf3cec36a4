// Counters of the Pulse backend, for tests and benchmarks.
#pragma once

#include <cstdint>

namespace audio {

// How often a server stream of the engine has run dry since the process
// started: each one is an audible gap.
std::uint64_t pulse_underruns();

}  // namespace audio
