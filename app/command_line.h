// The program's command line. Without arguments the program is the board.
// An option instead does one thing and ends the program at once: none opens
// a window or needs a display. --play and --stop hand their request to the
// board running in this session over the session bus (gui/remote_control.h),
// for the keys a desktop binds to them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace app {

// The options' exit codes.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNoBoard = 1;       // no board answered: none runs, or no session bus
inline constexpr int kExitBadArguments = 2;  // an unknown option, a missing or bad argument

// Runs what `arguments` (argv after the program's name) ask for and gives
// its exit code; nothing when there are none, and the board is to run.
std::optional<int> run_command_line(const std::vector<std::string_view>& arguments);

}  // namespace app
