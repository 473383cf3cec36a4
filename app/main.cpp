// sfxboard: the soundboard program; with an option, one request of the
// command line (app/command_line.h) instead of the board.
//
// Threads: main() runs on the GUI thread; the clip player starts a feeder
// thread per sounding clip, and the shutdown stop waits for all of them.
#include "app/command_line.h"
#include "app/entry_routine.h"
#include "app/exit_routine.h"
#include "clips/clip_bank.h"
#include "gui/runtime.h"
#include "player/host.h"
#include "player/sample_copies.h"

#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    // An option is all the program does: no window, no sound of its own.
    if (const auto code = app::run_command_line(std::vector<std::string_view>(argv + (argc > 0), argv + argc)))
        return *code;
    player::give_large_blocks_back();
    // The clip player's runtime host, ready before the window. Its spare
    // sample copy for the first click of the longest clip is made here, on
    // the GUI thread before the window exists, so no click can come first;
    // later spares are made by the feeders. Clicks of a clip that still
    // sounds share its copy: the bank does not change while the board runs, and
    // it lies in the program file's read-only mapping, so what clicks read of
    // it goes back to the kernel whenever nothing sounds.
    player::Host host({.unchanging_sounds = clips::bank(),
                       .unchanging_sounds_from_file = true,
                       .longest_samples = clips::kLongestDataSize});
    const int code = app::entry_routine();
    // The end, in this order and while the audio layer still exists: the exit
    // clean-up once, then the shutdown stop, which waits for every feeder.
    app::run_exit_routine();
    host.shutdown_stop();
    return code;
}
