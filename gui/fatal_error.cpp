/*
 * Reports what on standard error, then ends the process without running any destructors.
 */
#include "gui/fatal_error.h"

#include <cstdio>
#include <cstdlib>

namespace gui {

void fatal_error(std::string_view what) {
    std::fprintf(stderr, "sfxboard: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::_Exit(-1);
}

}  // namespace gui
