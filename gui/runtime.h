// The GUI runtime as the board sees it: the few operations its handlers use.
// No toolkit here, so the board never depends on how the window is drawn:
// gui/qt/ draws it with Qt 6 Widgets, gui/win32/ with Win32, and what the two
// share is in gui/shared/. Texts are GBK (window_model/gbk_text.h).
//
// Everything runs on the one GUI thread: the thread that called start().
#pragma once

#include "window_model/window_types.h"

#include <cstdint>
#include <string_view>

namespace gui {

// Starts the runtime. Comes first; afterwards every other operation works.
// No display to open the window on is a fatal error, as a window that cannot
// be built is: one line on standard error naming the display variables, and
// exit code -1. From here on, memory that runs out is one too.
void start();

// Builds the window and all its controls, shows it and delivers its created
// event before returning. A window that cannot be built ends the program
// with exit code −1.
void create_window(const WindowDescription& description);

// Delivers clicks and ticks to the handlers one at a time; returns once the
// window has been closed. The window and the toolkit are gone then.
void run_message_loop();

// Settings handlers change at run time; each takes effect at once. A pair
// (window, control) that names no such control changes nothing.
void set_caption(std::uint32_t window, std::uint32_t control, std::string_view gbk_text);
void set_text_colour(std::uint32_t window, std::uint32_t control, Colour colour);
void set_alignment(std::uint32_t window, std::uint32_t control, Align align);
// A negative period counts as 0 (stopped); the period the timer already has
// changes nothing; any other stops the timer and, above 0, starts it again so
// its next tick comes that many milliseconds later.
void set_period(std::uint32_t window, std::uint32_t control, int period_ms);

// A box with the title, the text and one button "确定", no icon, modal for
// the whole program; returns when the user has closed it, and the main
// window takes the focus again. The main window, while there is one, owns
// the box, so that window managers keep it above the board. Timers keep
// ticking meanwhile, so their handlers run nested in this call.
void message_box(std::string_view gbk_title, std::string_view gbk_text);

struct LocalTime {
    int year, month, day, hour, minute, second;  // month 1 to 12, hour 0 to 23
};
LocalTime local_time();

// Draws every push button and group box of the program, in windows open now
// and later, in the XP-like look of colour scheme `scheme` (only 2 has one).
void use_visual_style(int scheme);

}  // namespace gui
