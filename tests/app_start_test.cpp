// build/sfxboard started from a shell as a person would, where no window
// comes: --help and --version answer and end with 0 without one; without a
// display, or with one that does not answer, the program ends with exit code
// 255 and one readable line that names DISPLAY and WAYLAND_DISPLAY, never
// with Qt's abort. Arguments the program does not know change nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
};

std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the program with `arguments` through `env`, which first clears every
// variable that could name a display; `environment` then sets some again.
Outcome run_program(const std::string& arguments, const std::string& environment = "") {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sfx-cli-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string command = "timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE " +
                                environment + " " SFX_BOARD_PROGRAM " " + arguments + " >" + (dir / "out").string() +
                                " 2>" + (dir / "err").string();
    const int status = std::system(command.c_str());
    Outcome run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_text(dir / "out"), file_text(dir / "err")};
    std::filesystem::remove_all(dir);
    return run;
}

// An X display number no server here listens on.
std::string unused_display() {
    for (int number = 4000 + getpid() % 1000;; ++number) {
        struct stat info {};
        const std::string n = std::to_string(number);
        if (stat(("/tmp/.X11-unix/X" + n).c_str(), &info) != 0 && stat(("/tmp/.X" + n + "-lock").c_str(), &info) != 0)
            return ":" + n;
    }
}

void expect_one_readable_line(const Outcome& run, const std::vector<std::string>& names) {
    EXPECT_EQ(run.code, 255) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line:\n" << run.err;
    EXPECT_EQ(run.err.rfind("sfxboard: ", 0), 0u) << run.err;
    for (const std::string& name : names) EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
}

TEST(CommandLine, HelpShowsTheProgramItsOptionsAndEnvironment) {
    for (const std::string arguments : {"--help", "--unknown --help --version"}) {
        SCOPED_TRACE(arguments);
        const Outcome run = run_program(arguments);
        EXPECT_EQ(run.code, 0);
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_EQ(run.out.rfind("Usage: sfxboard", 0), 0u) << run.out;
        for (const char* word : {"soundboard", "--help", "--version", "DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER",
                                 "PULSE_SINK", "BROWSER"})
            EXPECT_NE(run.out.find(word), std::string::npos) << word << " missing from:\n" << run.out;
    }
}

TEST(CommandLine, VersionShowsTheVersion) {
    for (const std::string arguments : {"--version", "--unknown --version --help"}) {
        SCOPED_TRACE(arguments);
        const Outcome run = run_program(arguments);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, "sfxboard " SFX_VERSION "\n");
        EXPECT_TRUE(run.err.empty()) << run.err;
    }
}

// Where a window could open, the options still open none: the board's start
// would wait behind its welcome box until the time-out ended it.
TEST(CommandLine, OptionsOpenNoWindowWhereOneCouldOpen) {
    for (const std::string arguments : {"--help", "--version"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(run_program(arguments, "QT_QPA_PLATFORM=offscreen").code, 0);
    }
}

TEST(NoDisplay, NeitherVariableSet) {
    for (const std::string arguments : {"", "--unknown", "-x file.wav"}) {
        SCOPED_TRACE(arguments);
        expect_one_readable_line(run_program(arguments), {"DISPLAY", "WAYLAND_DISPLAY"});
    }
}

TEST(NoDisplay, NamedButNotAnswering) {
    const std::string display = unused_display();
    expect_one_readable_line(run_program("", "DISPLAY=" + display), {"DISPLAY=" + display, "WAYLAND_DISPLAY"});
    expect_one_readable_line(run_program("", "WAYLAND_DISPLAY=sfx-no-such-wayland"),
                             {"DISPLAY", "WAYLAND_DISPLAY=sfx-no-such-wayland"});
}

}  // namespace
