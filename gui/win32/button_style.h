// How push buttons and group boxes are drawn: the classic look until the
// XP-like one (colour scheme 2, gui/shared/button_look.h) is switched on, for every
// button and group box of the program from then on.
#pragma once

#include <windows.h>

#include <string_view>

namespace gui::win32 {

void set_xp_look(bool on);
bool xp_look();

struct ButtonState {
    bool pressed = false;
    bool focused = false;    // has the keyboard focus, or is the default button: the XP-like rim
    bool has_focus = false;  // has the keyboard focus: the dotted focus rectangle, in every state
    bool disabled = false;
    bool pointer_over = false;
};

// The whole button in `area`: face, outline, the caption centred on one line
// in `font`, and with the focus the dotted focus rectangle
// (gui/shared/button_look.h).
void draw_push_button(HDC dc, RECT area, const ButtonState& state, std::string_view gbk_caption, HFONT font);

// A group box's frame line around `frame` (the caption is drawn over it).
void draw_group_frame(HDC dc, RECT frame);

}  // namespace gui::win32
