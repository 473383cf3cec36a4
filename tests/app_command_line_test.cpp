// The command line's options in process, where no bus is needed: what each
// prints and its exit code, the refusals of a bad N before any board is
// asked, the remote control's buttons against the window's own, and the
// list of buttons in README against --list.
#include "app/command_line.h"
#include "app/handlers.h"
#include "app/own_sound_buttons.h"
#include "window_model/gbk_text.h"
#include "board/window_description.h"
#include "clips/play_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Ran {
    std::optional<int> code;
    std::string out, err;
};

Ran run(const std::vector<std::string_view>& arguments) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::optional<int> code = app::run_command_line(arguments);
    Ran ran{code, testing::internal::GetCapturedStdout(), ""};
    ran.err = testing::internal::GetCapturedStderr();
    return ran;
}

std::string listed_buttons() {
    std::string list;
    for (const clips::ClipButton& b : clips::kClipButtonsByNumber)
        list += std::to_string(b.button) + "\t" + b.caption + "\n";
    return list;
}

// Arguments that name no option are ignored: the board starts, as it
// always has.
TEST(CommandLine, ArgumentsThatNameNoOptionAreTheBoard) {
    const std::vector<std::vector<std::string_view>> boards = {{}, {"--bogus"}, {"70"}, {"-x", "file.wav"}, {"--"}};
    for (const auto& arguments : boards) EXPECT_FALSE(app::run_command_line(arguments).has_value());
}

TEST(CommandLine, ListAndHelp) {
    const Ran list = run({"--list"});
    EXPECT_EQ(list.code, app::kExitDone);
    EXPECT_EQ(list.out, listed_buttons());
    EXPECT_EQ(list.out.find("\n7\t"), std::string::npos) << "按钮7 plays no clip";

    const Ran help = run({"--help"});
    EXPECT_EQ(help.code, app::kExitDone);
    for (const char* option : {"--play N", "--stop", "--assign N FILE", "--restore N", "--list", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    for (const app::ExitCode& exit : app::kExitCodes)
        EXPECT_NE(help.out.find(std::to_string(exit.code) + " "), std::string::npos) << exit.code;
}

// Each table of --help (options, exit codes, environment) starts its
// meanings in one column, two spaces after its longest name.
TEST(CommandLine, HelpAlignsEveryName) {
    std::istringstream lines(run({"--help"}).out);
    std::vector<std::vector<std::string>> tables(1);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  ", 0) == 0)
            tables.back().push_back(line);
        else if (!tables.back().empty())
            tables.emplace_back();
    }
    if (tables.back().empty()) tables.pop_back();
    EXPECT_GE(tables.size(), 2u) << "options and exit codes at least";
    for (const std::vector<std::string>& table : tables) {
        std::size_t column = std::string::npos;
        for (const std::string& line : table) {
            const std::size_t gap = line.find("  ", 2);
            ASSERT_NE(gap, std::string::npos) << "'" << line << "' runs its name into its meaning";
            const std::size_t meaning = line.find_first_not_of(' ', gap);
            if (column == std::string::npos) column = meaning;
            EXPECT_EQ(meaning, column) << "'" << line << "'";
        }
    }
}

// README's table of exit codes is the one --help prints.
TEST(CommandLine, ReadmeHasTheExitCodes) {
    std::ifstream file(SFX_README);
    const std::string readme{std::istreambuf_iterator<char>(file), {}};
    for (const app::ExitCode& exit : app::kExitCodes)
        EXPECT_NE(readme.find("| " + std::to_string(exit.code) + " | " + std::string(exit.meaning) + " |"),
                  std::string::npos)
            << "README's exit code " << exit.code;
}

// Each refused before any bus is asked: exit code 2 and a line that names
// what was wrong.
TEST(CommandLine, BadArgumentsAreRefused) {
    const std::map<std::vector<std::string_view>, std::string> refusals = {
        {{"--play", "7"}, "--play 7: no clip button 7"},
        {{"--play", "9"}, "--play 9: no clip button 9"},
        {{"--play", "0"}, "--play 0: no clip button 0"},
        {{"--play", "90"}, "--play 90: no clip button 90"},
        {{"--play=-5"}, "--play -5: no clip button -5"},
        {{"--play", "abc"}, "--play abc: not a button number"},
        {{"--play", "7x"}, "--play 7x: not a button number"},
        {{"--play", " 7"}, "--play  7: not a button number"},
        {{"--play", ""}, "--play : not a button number"},
        {{"--play", "99999999999"}, "not a button number"},
        {{"--play"}, "--play needs N"},
        {{"--unknown", "--play", "0"}, "--play 0: no clip button 0"},
        {{"--stop=1"}, "--stop takes no argument"},
        {{"--list=all"}, "--list takes no argument"},
        {{"--assign", "7", "a.ogg"}, "--assign 7: no clip button 7"},
        {{"--assign", "12"}, "--assign needs N FILE"},
        {{"--assign=x", "a.ogg"}, "--assign x: not a button number"},
        {{"--restore", "9"}, "--restore 9: no clip button 9"},
        {{"--restore"}, "--restore needs N"},
    };
    for (const auto& [arguments, says] : refusals) {
        const Ran ran = run(arguments);
        EXPECT_EQ(ran.code, app::kExitBadArguments) << says;
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err.rfind("sfxboard: ", 0), 0u) << ran.err;
        EXPECT_NE(ran.err.find(says), std::string::npos) << ran.err;
    }
}

// Play(N) plays what a click on 按钮N plays (its own sound, or the request
// and play handlers of one clip: tests/clip_play_test), for every clip
// button of the window and no other button.
TEST(CommandLine, RemoteButtonsRunWhatTheirClicksRun) {
    std::map<int, gui::RemoteButton> remote;
    for (const gui::RemoteButton& b : app::remote_buttons()) remote[b.number] = b;
    EXPECT_EQ(remote.size(), std::size_t(clips::kClipButtonCount));
    const board::Handlers handlers = app::handlers();
    int buttons = 0;
    for (const gui::Control& control : board::window_description(handlers).controls) {
        if (control.kind != gui::Kind::Button) continue;
        ++buttons;
        const int number = std::stoi(control.name.substr(std::string("按钮").size()));
        const bool plays = control.handler != handlers.stop && control.handler != handlers.about;
        ASSERT_EQ(remote.contains(number), plays) << control.name;
        if (!plays) continue;
        EXPECT_EQ(control.handler, app::clip_button_handler(number)) << control.name;
        EXPECT_EQ(remote[number].play, app::clip_button_request(number)) << control.name;
        EXPECT_EQ(control.own_sound_button, number) << control.name;
        EXPECT_EQ(gui::gbk_from_utf8(remote[number].caption), control.caption) << control.name;
    }
    EXPECT_EQ(buttons, clips::kHighestButton);
}

// README's list of buttons is the one --list prints, between its markers.
TEST(CommandLine, ReadmeListsTheButtons) {
    std::ifstream file(SFX_README);
    const std::string readme{std::istreambuf_iterator<char>(file), {}};
    const std::string begin = "<!-- begin button list -->\n```\n", end = "```\n<!-- end button list -->";
    const std::size_t from = readme.find(begin), to = readme.find(end);
    ASSERT_NE(from, std::string::npos) << "README has no list of buttons";
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), listed_buttons())
        << "README's list differs: paste the output of build/sfxboard --list between the markers";
}

}  // namespace
