#include "app/entry_routine.h"

#include "app/handlers.h"
#include "audio/output.h"
#include "board/window_description.h"
#include "gui/remote_control.h"
#include "gui/runtime.h"

#include <cstdio>

namespace app {

int entry_routine() {
    gui::start();
    gui::register_exit_routine(exit_clean_up);
    // Offered before the window, so that a key pressed while the welcome box
    // is still open already plays. A second board of the session starts
    // all the same; only the bus's name stays with the first.
    if (gui::offer_remote_control(remote_buttons(), on_stop) == gui::Offered::Queued)
        std::fputs(
            "sfxboard: another board in this session answers --play and --stop;"
            " this one will once that one has ended\n",
            stderr);
    gui::create_window(board::window_description(handlers()));
    // The sound output connects now, off this thread: the board is in the
    // desktop's mixers from the start, to be moved before its first sound.
    // Made after the window and the remote control, whose toolkit threads
    // cannot wait for a later try as the engine's can when a limit on the
    // user's threads leaves too few.
    audio::device_count();
    gui::run_message_loop();
    return 0;
}

}  // namespace app
