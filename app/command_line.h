// The program's command line: one table of options (command_line.cpp), each
// with its line in the usage and what it does. The first argument that names
// an option runs it instead of the board and ends the program with the exit
// code it gives; none opens a window or needs a display. Arguments the table
// does not hold are ignored, so with none of its options the board starts as
// always. --play and --stop hand their request to the board running in this
// session over the session bus (remote/remote_control.h), for the keys a desktop
// binds to them. --assign and --restore change the buttons' own sounds
// themselves (app/own_sound_buttons.h) and tell a board that runs to read
// them again, so they work with or without one.
//
// To add an option, add its row: --help lists it from there.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

// The options' exit codes, and what each means in --help (README shows
// the same table).
inline constexpr int kExitDone = 0;
inline constexpr int kExitNoBoard = 1;
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitRefused = 3;
struct ExitCode {
    int code;
    std::string_view meaning;
};
inline constexpr std::array kExitCodes{
    ExitCode{kExitDone, "done: the clip sounds, every clip was stopped, or the button has its new sound"},
    ExitCode{kExitNoBoard, "no board runs in this session (or there is no session bus), or it did not answer"},
    ExitCode{kExitBadArguments, "no such clip button, or an option's argument is missing or wrong"},
    ExitCode{kExitRefused,
             "refused, saying why: the board busy, or with no thread or memory to spare for the clip; "
             "a sound file it cannot take"},
};

// Runs the option `arguments` (argv after the program's name) name and gives
// its exit code; nothing when they name none, and the board is to run.
std::optional<int> run_command_line(const std::vector<std::string_view>& arguments);

}  // namespace app
