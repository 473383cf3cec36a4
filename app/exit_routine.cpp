// The end of the program's run: the exit routine the board registered, run
// once however often it is asked for.
//
// Threads: the GUI thread alone registers and runs it, so no lock.
#include "app/exit_routine.h"

namespace app {

namespace {

gui::Handler g_exit_routine = nullptr;
bool g_ran = false;

}  // namespace

void register_exit_routine(gui::Handler routine) { g_exit_routine = routine; }

gui::Handler exit_routine() { return g_exit_routine; }

void run_exit_routine() {
    if (g_ran) return;
    g_ran = true;
    if (g_exit_routine != nullptr) g_exit_routine();
}

}  // namespace app
