#include "app/command_line.h"

#include <algorithm>
#include <array>

namespace app {

namespace {

int show_usage(std::FILE* out);
int show_version(std::FILE* out);

constexpr std::array kOptions{
    Option{"--help", "show this help and exit", show_usage},
    Option{"--version", "show the version and exit", show_version},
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
};
#endif

constexpr std::string_view kAbout =
    "A soundboard for live-stream and karaoke hosts: one window of buttons, each\n"
    "playing a short sound effect built into the program at a click. Effects\n"
    "overlap; the large stop button silences them all, Esc closes the window.\n";

int show_usage(std::FILE* out) {
    std::fprintf(out, "Usage: sfxboard [OPTION]\n%.*s\nOptions:\n", static_cast<int>(kAbout.size()), kAbout.data());
    for (const Option& option : kOptions)
        std::fprintf(out, "  %-18.*s%.*s\n", static_cast<int>(option.name.size()), option.name.data(),
                     static_cast<int>(option.summary.size()), option.summary.data());
    std::fprintf(out, "Other arguments are ignored.\n");
    if (!kEnvironment.empty()) std::fprintf(out, "\nEnvironment:\n");
    for (const Variable& variable : kEnvironment)
        std::fprintf(out, "  %-18.*s%.*s\n", static_cast<int>(variable.name.size()), variable.name.data(),
                     static_cast<int>(variable.meaning.size()), variable.meaning.data());
    return 0;
}

int show_version(std::FILE* out) {
    std::fprintf(out, "sfxboard %s\n", SFX_VERSION);
    return 0;
}

}  // namespace

std::optional<int> run_command_line(std::span<char* const> arguments, std::FILE* out) {
    for (const char* argument : arguments) {
        const auto option = std::find_if(kOptions.begin(), kOptions.end(),
                                         [&](const Option& o) { return o.name == argument; });
        if (option != kOptions.end()) return option->run(out);
    }
    return std::nullopt;
}

}  // namespace app
