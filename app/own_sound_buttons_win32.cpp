// The Windows build keeps the built-in clips: every button plays its clip,
// and nothing is read or written.
#include "app/own_sound_buttons.h"

#include "clips/clip_table.h"
#include "clips/play_handlers.h"

namespace app {

namespace {

const std::string kKeepsClips =
    "The Windows build keeps the built-in clips: a button takes a sound of its own on Linux only.";

}  // namespace

void load_own_sounds() {}

gui::Handler clip_button_handler(int button) { return clips::play_handler(button); }

gui::RemotePlay clip_button_request(int button) { return clips::request_handler(button); }

gui::OwnSoundHandlers own_sound_handlers() { return {}; }

gui::OwnSoundRequests own_sound_requests() { return {}; }

void show_own_sounds() {}

void tell_own_sounds_trouble() {}

std::string button_caption(int button) {
    for (const clips::ClipButton& b : clips::kClipButtonsByNumber)
        if (b.button == button) return b.caption;
    return {};
}

std::string assign_from_command_line(int, const std::string&) { return kKeepsClips; }

std::string restore_from_command_line(int) { return kKeepsClips; }

}  // namespace app
