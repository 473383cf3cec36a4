// The clip buttons' own sounds as the board uses them (own_sounds/ does the
// work): what a click plays, what a button shows, and the changes the
// window's menu, the remote control and the command line make.
//
// Threads: the board's table of own sounds lives on the GUI thread; a
// change decodes on a thread of its own (gui::run_off_gui_thread) and hands
// the new table back to the GUI thread. The command line's functions run in
// a program that has no window.
//
// The Windows build keeps the built-in clips (own_sound_buttons_win32.cpp):
// every button plays its clip, and a change is refused, saying so.
#pragma once

#include "board/window_description.h"
#include "remote/remote_control.h"
#include "window_model/window_types.h"

#include <string>

namespace app {

// Reads the settings, before the window: what it could not use (a settings
// file set aside, a copy gone missing) it says once on standard error.
void load_own_sounds();

// The click handler of 按钮<button>: its own sound while it has one there
// to play, else its built-in clip. nullptr where clips::play_handler is.
gui::Handler clip_button_handler(int button);
// The same for a request over the bus.
gui::RemotePlay clip_button_request(int button);

// The window's menu, file dialog and drop; none on Windows.
gui::OwnSoundHandlers own_sound_handlers();
// The remote control's Assign, Restore and Reload; none on Windows.
gui::OwnSoundRequests own_sound_requests();

// Once the window exists: every button with a sound of its own shows it.
void show_own_sounds();
// After the welcome box: a settings file set aside at start, said in a box.
void tell_own_sounds_trouble();

// What 按钮<button> shows now (UTF-8): its own sound's name, or its clip's
// caption.
std::string button_caption(int button);

// The command line's changes, with no board needed: the settings the next
// start reads, and a board that runs told to read them again. Empty when
// done, else the sentence that says why not.
std::string assign_from_command_line(int button, const std::string& file);
std::string restore_from_command_line(int button);

}  // namespace app
