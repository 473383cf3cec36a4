#include "app/entry_routine.h"
#include "app/exit_routine.h"

#include "app/handlers.h"
#include "app/own_sound_buttons.h"
#include "audio/output.h"
#include "board/window_description.h"
#include "remote/remote_control.h"
#include "gui/runtime.h"

#include <cstdio>

namespace app {

namespace {

// The window's created event: the sound output connects, off this thread,
// then the start-up handler greets the user with the welcome box. So the
// board is in the desktop's mixers while the box is still open, to be moved
// before its first sound; and the engine's threads come after the toolkit's
// (the window's and the remote control's), which cannot wait for a later try
// as the engine's can when a limit on the user's threads leaves too few.
void on_window_created() {
    audio::device_count();
    show_own_sounds();
    on_created();
    tell_own_sounds_trouble();
}

}  // namespace

int entry_routine() {
    gui::start();
    app::register_exit_routine(exit_clean_up);
    load_own_sounds();
    // Offered before the window, so that a key pressed while the welcome box
    // is still open already plays. A second board of the session starts
    // all the same; only the bus's name stays with the first.
    if (gui::offer_remote_control(remote_buttons(), on_stop, own_sound_requests()) == gui::Offered::Queued)
        std::fputs(
            "sfxboard: another board in this session answers --play and --stop;"
            " this one will once that one has ended\n",
            stderr);
    board::Handlers window_handlers = handlers();
    window_handlers.created = on_window_created;
    gui::create_window(board::window_description(window_handlers));
    gui::run_message_loop();
    return 0;
}

}  // namespace app
