/*
 * Finds the first argument that names a row of the option table, gathers the arguments that row
 * asks for and calls its function, whose result becomes the exit code. The functions for a
 * numbered clip check the number first, then ask the running board or change the stored sounds,
 * and turn the answer into an exit code. Complaints go to stderr; the list, the version and the
 * help go to stdout. The help is printed from the same option and exit code tables.
 */
#include "app/command_line.h"

#include "app/own_sound_buttons.h"
#include "clips/play_handlers.h"
#include "remote/remote_control.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

namespace app {

namespace {

void say(const std::string& what) { std::fprintf(stderr, "sfxboard: %s\n", what.c_str()); }

// What the board answered, as the option's exit code.
int exit_code_of(const gui::Answer& answer, std::string_view option) {
    switch (answer.reply) {
    case gui::Reply::Done: return kExitDone;
    case gui::Reply::NoSuchButton: say(std::string(option) + ": " + answer.message); return kExitBadArguments;
    case gui::Reply::Refused: say(std::string(option) + ": " + answer.message); return kExitRefused;
    case gui::Reply::Unreachable: say(answer.message); return kExitNoBoard;
    }
    // Reached only when the reply holds a value outside the four cases; that counts as no board.
    return kExitNoBoard;
}

using Arguments = std::span<const std::string_view>;

// The clip button N names, if it names one: the same buttons the board
// offers, so a bad N is refused here, with or without a board.
std::optional<int> clip_button(std::string_view option_name, std::string_view n) {
    int number = 0;
    const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), number);
    const std::string option = std::string(option_name) + " " + std::string(n);
    // from_chars stops at the first character that doesn't fit: "12x" gives 12 with end before the
    // x, so end must be the end of the text. Overflow sets error, and a leading blank or plus sign
    // is refused too.
    if (n.empty() || error != std::errc() || end != n.data() + n.size()) {
        say(option + ": not a button number (sfxboard --list shows the clip buttons)");
        return std::nullopt;
    }
    // A minus sign parses, so this lookup alone decides whether the number names a button.
    if (clips::play_handler(number) == nullptr) {
        say(option + ": no clip button " + std::to_string(number) + " (sfxboard --list shows them)");
        return std::nullopt;
    }
    return number;
}

int play(Arguments n) {
    // n[0] exists because run_option calls a function only with as many arguments as its row
    // names.
    const std::optional<int> button = clip_button("--play", n[0]);
    if (!button) return kExitBadArguments;
    return exit_code_of(gui::ask_board_to_play(*button), "--play " + std::string(n[0]));
}

int stop(Arguments) { return exit_code_of(gui::ask_board_to_stop(), "--stop"); }

// A change of the settings: done, or refused with the sentence that says why.
int changed(const std::string& refusal) {
    // An empty string stands for success; anything else is the sentence to print.
    if (refusal.empty()) return kExitDone;
    say(refusal);
    return kExitRefused;
}

int assign(Arguments n_file) {
    const std::optional<int> button = clip_button("--assign", n_file[0]);
    if (!button) return kExitBadArguments;
    // The file name is passed on as typed; assign_from_command_line makes a relative one absolute.
    return changed(assign_from_command_line(*button, std::string(n_file[1])));
}

int restore(Arguments n) {
    const std::optional<int> button = clip_button("--restore", n[0]);
    if (!button) return kExitBadArguments;
    return changed(restore_from_command_line(*button));
}

int list(Arguments) {
    // button_caption reads this process's own table, which is empty until the settings are loaded;
    // without this call the list would show only built-in captions.
    load_own_sounds();
    for (const clips::ClipButton& b : clips::kClipButtonsByNumber)
        std::printf("%d\t%s\n", b.button, button_caption(b.button).c_str());
    return kExitDone;
}

int show_version(Arguments) {
    std::printf("sfxboard %s\n", SFX_VERSION);
    return kExitDone;
}

// Declared ahead because the table points to show_usage, which itself walks the table.
int show_usage(Arguments);

// Every option: its name, its arguments' names (or none), one line of help,
// and what it does with its arguments (as many as `argument` names).
struct Option {
    std::string_view name;
    std::string_view argument;
    std::string_view summary;
    int (*run)(Arguments arguments);

    std::size_t arguments() const {
        // Counts blanks plus one, so "N" gives 1 and "N FILE" gives 2. Names must be separated by
        // exactly one blank, or run_option would wait for too many arguments.
        return argument.empty() ? 0 : 1 + static_cast<std::size_t>(std::ranges::count(argument, ' '));
    }
};
constexpr std::array kOptions{
    Option{"--play", "N", "play clip button N on the board running in this session", play},
    Option{"--stop", "", "silence every clip of the board running in this session", stop},
    Option{"--assign", "N FILE", "give clip button N the sound in FILE (the board running takes it at once)", assign},
    Option{"--restore", "N", "clip button N plays its built-in clip again", restore},
    Option{"--list", "", "print the clip buttons, number and caption (or own sound), one a line", list},
    Option{"--help", "", "show this help and exit", show_usage},
    Option{"--version", "", "show the version and exit", show_version},
};

struct Variable {
    std::string_view name;
    std::string_view meaning;
};

// What the program and the libraries it runs on read from the environment.
#if defined(_WIN32)
constexpr std::array<Variable, 0> kEnvironment{};
#else
constexpr std::array kEnvironment{
    Variable{"DISPLAY", "the X display the window opens on"},
    Variable{"WAYLAND_DISPLAY", "the Wayland display, where Qt draws through Wayland"},
    Variable{"PULSE_SERVER", "the sound server to play through (PulseAudio or PipeWire)"},
    Variable{"PULSE_SINK", "the output device on that server"},
    Variable{"BROWSER", "the web browser the link boxes start when the desktop opens no address"},
    Variable{"DBUS_SESSION_BUS_ADDRESS", "the session bus --play and --stop reach the board through"},
    Variable{"XDG_CONFIG_HOME", "where the board keeps its settings (sfxboard/own-sounds; ~/.config)"},
    Variable{"XDG_DATA_HOME", "where it keeps its copies of the buttons' own sounds (sfxboard/; ~/.local/share)"},
};
#endif

constexpr std::string_view kAbout =
    "A soundboard for live-stream and karaoke hosts: one window of buttons, each\n"
    "playing a short sound effect built into the program at a click. Effects\n"
    "overlap; the large stop button silences them all, Esc closes the window.\n"
    "Without an option it opens that window. An option ends at once and opens\n"
    "no window.\n";

using Row = std::pair<std::string, std::string_view>;

// Rows of names and their meanings, the meanings in one column two spaces
// after the longest name.
void print_rows(const std::vector<Row>& rows) {
    std::size_t widest = 0;
    for (const auto& [name, meaning] : rows) widest = std::max(widest, name.size());
    // The empty string padded to a width makes the gap: with "--assign N FILE" (15 characters) as
    // the longest name, "--stop" (6) gets 15 - 6 + 2 = 11 blanks. widest is never below a name's
    // size, so the subtraction can't wrap.
    for (const auto& [name, meaning] : rows)
        std::printf("  %s%*s%.*s\n", name.c_str(), static_cast<int>(widest - name.size() + 2), "",
                    static_cast<int>(meaning.size()), meaning.data());
}

int show_usage(Arguments) {
    std::printf("Usage: sfxboard [OPTION]\n%.*s\nOptions:\n", static_cast<int>(kAbout.size()), kAbout.data());
    // A row owns its name, which is joined here from two parts, but only views its meaning, which
    // lies in a constant table.
    std::vector<Row> options;
    for (const Option& option : kOptions)
        options.emplace_back(
            std::string(option.name) + (option.argument.empty() ? "" : " ") + std::string(option.argument),
            option.summary);
    print_rows(options);
    std::printf(
        "Other arguments are ignored.\n\n"
        "Bind --play and --stop to keys in the desktop's keyboard settings. --assign and\n"
        "--restore work with or without a board running.\n\n"
        "Exit codes:\n");
    std::vector<Row> codes;
    for (const ExitCode& exit : kExitCodes) codes.emplace_back(std::to_string(exit.code), exit.meaning);
    print_rows(codes);
    // The table has no rows on Windows, so the heading is left out there and print_rows prints
    // nothing.
    if (!kEnvironment.empty()) std::printf("\nEnvironment:\n");
    std::vector<Row> variables;
    for (const Variable& variable : kEnvironment) variables.emplace_back(variable.name, variable.meaning);
    print_rows(variables);
    return kExitDone;
}

// `--name`, `--name value...` or `--name=value value...` at `at`: the
// option's exit code.
int run_option(const Option& option, const std::vector<std::string_view>& arguments, std::size_t at) {
    const std::string_view word = arguments[at];
    std::vector<std::string_view> given;
    // The caller matched the text before '=', so a longer word carries an attached value.
    // "--play=3" gives "3"; "--play=" gives an empty value, which still counts as given and is
    // left to the option to refuse.
    if (word.size() > option.name.size()) given.push_back(word.substr(option.name.size() + 1));
    // Only an attached value is refused here: "--stop=5" fails, while "--stop 5" runs and the 5 is
    // ignored.
    if (option.arguments() == 0) {
        if (given.empty()) return option.run({});
        say(std::string(option.name) + " takes no argument");
        return kExitBadArguments;
    }
    // Following words are taken whatever they look like: "--play --stop" hands "--stop" to play,
    // which refuses it as no number. With "--assign=4 a.wav" one value is already there, so one
    // word is read.
    for (std::size_t next = at + 1; given.size() < option.arguments() && next < arguments.size(); ++next)
        given.push_back(arguments[next]);
    if (given.size() < option.arguments()) {
        say(std::string(option.name) + " needs " + std::string(option.argument) + " (sfxboard --help)");
        return kExitBadArguments;
    }
    // The span views the local vector, so the function must not keep it after returning.
    return option.run(given);
}

}  // namespace

std::optional<int> run_command_line(const std::vector<std::string_view>& arguments) {
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        // Without '=' find gives npos and substr keeps the whole word. The match is exact, so
        // "--pl" names no option and is skipped.
        const std::string_view name = arguments[at].substr(0, arguments[at].find('='));
        // Returning at the first match means one option per run: "--list --stop" only lists.
        for (const Option& option : kOptions)
            if (option.name == name) return run_option(option, arguments, at);
    }
    return std::nullopt;
}

}  // namespace app
