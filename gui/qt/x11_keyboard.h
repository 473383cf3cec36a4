// What the program asks the X server about the keyboard, on Qt's own
// connection to it. Where Qt does not run on X (Wayland, offscreen) there is
// no server to ask: each call does nothing and says so.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace gui::qt::x11 {

// Asks for XKB's detectable auto-repeat: a held key's repeats then come as
// presses alone, with no release between them. Whether the server agreed.
bool ask_for_detectable_auto_repeat();

// Calls `came` whenever one of the program's windows gets the keyboard
// focus, as the server says so: in order with the key events around it,
// however long the focus was away, for as long as `owner` lives.
void on_focus_in(QObject* owner, std::function<void()> came);

// Whether the key with X key code `code` is down now, as the server has it;
// nothing where there is no X server.
std::optional<bool> key_down(std::uint32_t code);

}  // namespace gui::qt::x11
