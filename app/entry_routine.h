// The board's entry routine: start the runtime, register the exit clean-up,
// offer the remote control on the session bus, build the main window (the
// sound output's connection and then the start-up handler, welcome box
// included, run inside), run the message loop until the window closes,
// return 0.
#pragma once

namespace app {

int entry_routine();

}  // namespace app
