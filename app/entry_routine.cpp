#include "app/entry_routine.h"

#include "app/handlers.h"
#include "board/window_description.h"
#include "gui/runtime.h"

namespace app {

int entry_routine() {
    gui::start();
    gui::register_exit_routine(exit_clean_up);
    gui::create_window(board::window_description(handlers()));
    gui::run_message_loop();
    return 0;
}

}  // namespace app
