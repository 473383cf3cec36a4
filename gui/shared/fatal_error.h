// The runtime's fatal errors: a window that cannot be built, memory that runs
// out. The program cannot go on, so it says why on standard error and ends at
// once with exit code -1: no exit routine, no destructors.
#pragma once

#include <string_view>

namespace gui::shared {

[[noreturn]] void fatal_error(std::string_view what);

// From now on, memory that runs out is a fatal error.
void make_running_out_of_memory_fatal();

}  // namespace gui::shared
