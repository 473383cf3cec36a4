#include "app/command_line.h"

#include "clips/play_handlers.h"
#include "gui/remote_control.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace app {

namespace {

using Arguments = std::vector<std::string_view>;

void say(const std::string& what) { std::fprintf(stderr, "sfxboard: %s\n", what.c_str()); }

// What the board answered, as the option's exit code.
int exit_code_of(const gui::Answer& answer, std::string_view option) {
    switch (answer.reply) {
    case gui::Reply::Done: return kExitDone;
    case gui::Reply::Refused: say(std::string(option) + ": " + answer.message); return kExitBadArguments;
    case gui::Reply::Unreachable: say(answer.message); return kExitNoBoard;
    }
    return kExitNoBoard;
}

// The clip button N names, if it names one: the same buttons the board
// offers, so a bad N is refused here, with or without a board.
std::optional<int> clip_button(std::string_view n) {
    int number = 0;
    const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), number);
    const std::string option = "--play " + std::string(n);
    if (n.empty() || error != std::errc() || end != n.data() + n.size()) {
        say(option + ": not a button number (sfxboard --list shows the clip buttons)");
        return std::nullopt;
    }
    if (clips::play_handler(number) == nullptr) {
        say(option + ": no clip button " + std::to_string(number) + " (sfxboard --list shows them)");
        return std::nullopt;
    }
    return number;
}

int play(std::string_view n) {
    const std::optional<int> button = clip_button(n);
    if (!button) return kExitBadArguments;
    return exit_code_of(gui::ask_board_to_play(*button), "--play " + std::string(n));
}

int stop(std::string_view) { return exit_code_of(gui::ask_board_to_stop(), "--stop"); }

int list(std::string_view) {
    for (const clips::ClipButton& b : clips::kClipButtonsByNumber) std::printf("%d\t%s\n", b.button, b.caption);
    return kExitDone;
}

int help(std::string_view);

// Every option: its name, its argument's name (or none), one line of help,
// and what it does with its argument.
struct Option {
    std::string_view name;
    std::string_view argument;
    const char* help;
    int (*run)(std::string_view argument);
};
constexpr Option kOptions[] = {
    {"--play", "N", "play clip button N on the board running in this session", play},
    {"--stop", "", "silence every clip of the board running in this session", stop},
    {"--list", "", "print the clip buttons, number and caption, one per line", list},
    {"--help", "", "print this help", help},
};

int help(std::string_view) {
    std::printf("Usage: sfxboard [OPTION]\n"
                "Without an option, opens the soundboard's window. An option ends at once\n"
                "and opens no window:\n");
    for (const Option& option : kOptions) {
        const std::string usage = std::string(option.name) + (option.argument.empty() ? "" : " ") +
                                  std::string(option.argument);
        std::printf("  %-10s %s\n", usage.c_str(), option.help);
    }
    std::printf("\nBind --play and --stop to keys in the desktop's keyboard settings. They\n"
                "exit with 0 once the board has done it, 1 when no board runs in this\n"
                "session, 2 when N is no clip button.\n");
    return kExitDone;
}

// `--name`, `--name value` or `--name=value`: the option and its argument.
int run_option(const Arguments& arguments) {
    const std::string_view first = arguments.front();
    const std::string_view name = first.substr(0, first.find('='));
    for (const Option& option : kOptions) {
        if (option.name != name) continue;
        const bool inline_value = name.size() < first.size();
        const std::size_t words = option.argument.empty() || inline_value ? 1 : 2;
        if (option.argument.empty() && inline_value) {
            say(std::string(name) + " takes no argument");
            return kExitBadArguments;
        }
        if (arguments.size() < words) {
            say(std::string(name) + " needs " + std::string(option.argument) + " (sfxboard --help)");
            return kExitBadArguments;
        }
        if (arguments.size() > words) {
            say("one option at a time (sfxboard --help)");
            return kExitBadArguments;
        }
        return option.run(inline_value ? first.substr(name.size() + 1) : words == 2 ? arguments[1] : "");
    }
    say("unknown option " + std::string(first) + " (sfxboard --help lists them)");
    return kExitBadArguments;
}

}  // namespace

std::optional<int> run_command_line(const Arguments& arguments) {
    if (arguments.empty()) return std::nullopt;
    return run_option(arguments);
}

}  // namespace app
