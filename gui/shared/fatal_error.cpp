/*
 * Writes a message to standard error and ends the process.
 */
#include "gui/shared/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace gui::shared {

void fatal_error(std::string_view what) {
    std::fprintf(stderr, "sfxboard: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::_Exit(-1);
}

void make_running_out_of_memory_fatal() {
    // operator new calls its handler again for as long as it returns; this one never does.
    std::set_new_handler([] { fatal_error("out of memory"); });
}

}  // namespace gui::shared
