// The end of the program's run: the exit routine the board registers, run
// once when the entry routine has returned. Free of any toolkit.
#pragma once

#include "window_model/window_types.h"

namespace app {

// The routine run_exit_routine() calls when the program ends normally (a
// later call replaces the routine). A fatal error ends the program without it.
void register_exit_routine(gui::Handler routine);
// The routine registered now, nullptr if none: a caller may wrap it and
// register the wrapper.
gui::Handler exit_routine();

// Once the entry routine has returned: calls the exit routine, exactly once
// however often it is called.
void run_exit_routine();

}  // namespace app
