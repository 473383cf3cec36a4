// build/sfxboard as a benchmark of the remote control meets it: on a session
// bus and an Xvfb of its own, past its welcome box. Shared by the benchmarks
// that reach the board over the bus.
#pragma once

#include "support/board_under_x.h"
#include "support/session_bus.h"

#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

namespace bench {

struct BoardOnBus {
    test::SessionBus bus;
    test::BoardOnX hands;
    pid_t board = -1;
    std::string main_window;

    // Starts the board; false, having said why, when it could not be had.
    bool start() {
        if (bus.address().empty() || hands.display().empty()) {
            std::fprintf(stderr, "no session bus or no Xvfb\n");
            return false;
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        board = test::spawn({SFX_BOARD_PROGRAM}, hands.display());
        main_window = hands.past_the_welcome_box();
        if (main_window.empty()) {
            std::fprintf(stderr, "the board did not start\n");
            kill(board, SIGKILL);
            return false;
        }
        return true;
    }
};

}  // namespace bench
