#include "app/own_sound_buttons.h"

#include "clips/play_handlers.h"
#include "gui/own_sound_controls.h"
#include "own_sounds/decoding.h"
#include "own_sounds/own_sounds.h"
#include "own_sounds/shown_names.h"
#include "player/commands.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <unistd.h>
#include <utility>

namespace app {

namespace {

// GUI thread only: every button's own sound as the settings last said, the
// buttons whose copy has gone missing, and those already said to have.
own_sounds::Assignments g_assignments;
std::set<int> g_missing;
std::set<int> g_said_missing;
std::string g_trouble;  // a settings file set aside at start, for the window to say

// The title of the box that says why a sound was refused.
const char* const kRefusedTitle = "声音文件";

std::string clip_caption(int button) {
    for (const clips::ClipButton& b : clips::kClipButtonsByNumber)
        if (b.button == button) return b.caption;
    return {};
}

const own_sounds::Assignment* assigned(int button) {
    const auto found = g_assignments.find(button);
    return found == g_assignments.end() ? nullptr : &found->second;
}

std::string missing_notice(int button, const own_sounds::Assignment& a) {
    return "The board's copy of " + own_sounds::quoted(a.original) + " for button " + std::to_string(button) +
           " has gone missing (" + own_sounds::copy_path(a) + "), so the button plays its built-in clip.";
}

// What the button shows, and the remote control's Buttons with it. A
// button on its built-in clip shows that clip's caption as it always has.
void show_button(int button) {
    const own_sounds::Assignment* a = assigned(button);
    const std::uint32_t id = board::button_id(button);
    if (a != nullptr && !g_missing.contains(button)) {
        gui::set_button_text(board::kMainWindow, id, own_sounds::caption_of(a->original),
                             own_sounds::shown(a->original) + "\n" + own_sounds::length_text(a->seconds), true);
    } else {
        gui::set_button_text(board::kMainWindow, id, clip_caption(button),
                             a != nullptr ? missing_notice(button, *a) : "", false);
    }
    gui::set_remote_caption(button, button_caption(button));
}

// Once on stderr for each button whose copy is not there.
void note_missing(int button) {
    const own_sounds::Assignment* a = assigned(button);
    if (a == nullptr) return;
    g_missing.insert(button);
    if (g_said_missing.insert(button).second)
        std::fprintf(stderr, "sfxboard: %s\n", missing_notice(button, *a).c_str());
}

// Takes the settings' table as the board's, showing every button it changes.
void take(own_sounds::Assignments now) {
    std::set<int> touched;
    for (const auto& [button, a] : g_assignments) touched.insert(button);
    for (const auto& [button, a] : now) touched.insert(button);
    g_assignments = std::move(now);
    g_missing.clear();
    for (const auto& [button, a] : g_assignments)
        if (!own_sounds::copy_present(a)) note_missing(button);
    for (int button : touched) show_button(button);
}

// The copy a click of the button plays, if it has one there to play.
std::optional<std::string> playable_copy(int button) {
    const own_sounds::Assignment* a = assigned(button);
    if (a == nullptr || g_missing.contains(button)) return std::nullopt;
    std::string path = own_sounds::copy_path(*a);
    if (::access(path.c_str(), R_OK) == 0) return path;
    note_missing(button);
    show_button(button);
    return std::nullopt;
}

void click(int button) {
    if (const std::optional<std::string> copy = playable_copy(button)) {
        player::play(player::FileName{*copy});
        return;
    }
    clips::play_handler(button)();
}

player::Outcome request(int button, player::VoicePlace place) {
    if (const std::optional<std::string> copy = playable_copy(button))
        return player::play_in_place(player::FileName{*copy}, std::move(place));
    return clips::request_handler(button)(std::move(place));
}

template <int Button>
void click_of() {
    click(Button);
}

template <int Button>
player::Outcome request_of(player::VoicePlace place) {
    return request(Button, std::move(place));
}

template <std::size_t... N>
constexpr auto handler_tables(std::index_sequence<N...>) {
    return std::pair{std::array<gui::Handler, sizeof...(N)>{&click_of<static_cast<int>(N)>...},
                     std::array<gui::RemotePlay, sizeof...(N)>{&request_of<static_cast<int>(N)>...}};
}
constexpr auto kHandlers = handler_tables(std::make_index_sequence<clips::kHighestButton + 1>{});

// A change made off the GUI thread, then taken by the board.
void change(std::function<own_sounds::Change()> make, std::function<void(const own_sounds::Change&)> then) {
    auto result = std::make_shared<own_sounds::Change>();
    gui::run_off_gui_thread([result, make] { *result = make(); },
                            [result, then] {
                                if (result->ok) take(result->assignments);
                                then(*result);
                            });
}

bool has_own_sound(int button) { return assigned(button) != nullptr; }

void tell_if_refused(const own_sounds::Change& c) {
    if (!c.ok) gui::tell(kRefusedTitle, c.refusal);
}

void choose(int button, const std::string& file) {
    change([button, file] { return own_sounds::assign(button, file); }, tell_if_refused);
}

void restore(int button) {
    change([button] { return own_sounds::restore(button); }, tell_if_refused);
}

gui::Answer answer_of(const own_sounds::Change& c) {
    return c.ok ? gui::Answer{gui::Reply::Done, {}} : gui::Answer{gui::Reply::Refused, c.refusal};
}

void assign_request(int button, std::string file, std::function<void(gui::Answer)> answer) {
    change([button, file] { return own_sounds::assign(button, file); },
           [answer](const own_sounds::Change& c) { answer(answer_of(c)); });
}

void restore_request(int button, std::function<void(gui::Answer)> answer) {
    change([button] { return own_sounds::restore(button); },
           [answer](const own_sounds::Change& c) { answer(answer_of(c)); });
}

void reload() { take(own_sounds::load().assignments); }

// A name the command line was given, made absolute so the button's tooltip
// says where it came from.
std::string absolute(const std::string& file) {
    if (file.empty() || file.front() == '/') return file;
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr) return file;
    return std::string(here) + "/" + file;
}

}  // namespace

void load_own_sounds() {
    own_sounds::Loaded loaded = own_sounds::load();
    g_assignments = std::move(loaded.assignments);
    if (!loaded.trouble.empty()) std::fprintf(stderr, "sfxboard: %s\n", loaded.trouble.c_str());
    g_trouble = std::move(loaded.trouble);
    for (const auto& [button, a] : g_assignments)
        if (!own_sounds::copy_present(a)) note_missing(button);
}

gui::Handler clip_button_handler(int button) {
    if (clips::play_handler(button) == nullptr) return nullptr;
    return kHandlers.first[static_cast<std::size_t>(button)];
}

gui::RemotePlay clip_button_request(int button) {
    if (clips::request_handler(button) == nullptr) return nullptr;
    return kHandlers.second[static_cast<std::size_t>(button)];
}

gui::OwnSoundHandlers own_sound_handlers() { return {has_own_sound, choose, restore}; }

gui::OwnSoundRequests own_sound_requests() { return {assign_request, restore_request, reload}; }

void show_own_sounds() {
    for (const auto& [button, a] : g_assignments) show_button(button);
}

void tell_own_sounds_trouble() {
    if (!g_trouble.empty()) gui::tell("声音设置", std::exchange(g_trouble, {}));
}

std::string button_caption(int button) {
    const own_sounds::Assignment* a = assigned(button);
    if (a != nullptr && !g_missing.contains(button)) return own_sounds::caption_of(a->original);
    return clip_caption(button);
}

std::string assign_from_command_line(int button, const std::string& file) {
    const own_sounds::Change c = own_sounds::assign(button, absolute(file));
    if (!c.ok) return c.refusal;
    gui::ask_board_to_reload();  // no board running: the next start reads it
    return {};
}

std::string restore_from_command_line(int button) {
    const own_sounds::Change c = own_sounds::restore(button);
    if (!c.ok) return c.refusal;
    gui::ask_board_to_reload();
    return {};
}

}  // namespace app
