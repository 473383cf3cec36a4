// The program's command line: one table of options (command_line.cpp), each
// with its line in the usage and what it does. The first argument that names
// an option runs it instead of the board and ends the program with the exit
// code it gives; none opens a window or needs a display. Arguments the table
// does not hold are ignored, so with none of its options the board starts as
// always. --play and --stop hand their request to the board running in this
// session over the session bus (gui/remote_control.h), for the keys a desktop
// binds to them.
//
// To add an option, add its row: --help lists it from there.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace app {

// The options' exit codes.
inline constexpr int kExitDone = 0;
inline constexpr int kExitNoBoard = 1;       // no board answered: none runs, or no session bus
inline constexpr int kExitBadArguments = 2;  // a missing or bad argument of an option

// Runs the option `arguments` (argv after the program's name) name and gives
// its exit code; nothing when they name none, and the board is to run.
std::optional<int> run_command_line(const std::vector<std::string_view>& arguments);

}  // namespace app
