// The program's command line: one table of options (command_line.cpp), each
// with its line in the usage and what it does. An option the table holds runs
// instead of the board and ends the program with the exit code it gives; the
// first one on the command line wins. Arguments the table does not hold are
// ignored, so with none of its options the board starts as always.
//
// To add an option, add its row: --help lists it from there.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace app {

struct Option {
    std::string_view name;     // as typed: "--help"
    std::string_view summary;  // what it does, for the usage
    int (*run)(std::FILE* out);  // writes what it shows to `out`; gives the exit code
};

// Runs the first of `arguments` that names an option; its exit code, or
// nothing when the board is to start.
std::optional<int> run_command_line(std::span<char* const> arguments, std::FILE* out);

}  // namespace app
