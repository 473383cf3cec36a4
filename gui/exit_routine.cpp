// The end of the program's run, the same for every GUI runtime: the exit
// routine the board registered, called once however often end() is called.
//
// Threads: the GUI thread alone registers and ends, so no lock.
#include "gui/runtime.h"

namespace gui {

namespace {

Handler g_exit_routine = nullptr;
bool g_ended = false;

}  // namespace

void register_exit_routine(Handler routine) { g_exit_routine = routine; }

void end() {
    if (g_ended) return;
    g_ended = true;
    if (g_exit_routine != nullptr) g_exit_routine();
}

}  // namespace gui
