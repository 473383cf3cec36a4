// The board's handlers apart from the clip buttons' play handlers, its exit
// clean-up, and its three global values, the only state the board keeps.
//
// Threads: everything here runs on the GUI thread. Handlers run one at a
// time; the clock and marquee handlers also run nested inside the message
// box of the start-up or About handler, which no longer touch the state by
// then. The exit clean-up runs after the message loop. So no lock.
#pragma once

#include "board/window_description.h"
#include "remote/remote_control.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The line the marquee types out: unset until start-up, then the built-in
// advert line itself, not a copy.
extern const std::string* g_advert_line;
// How many bytes of the advert line the advert label shows.
extern std::int32_t g_marquee_count;
// The caption last handed to the advert label; unset until the first tick.
extern std::optional<std::string> g_shown_part;

// On the window's created event: right-aligns the advert label, sets the
// advert line, starts the marquee at 150 ms, resets the count, switches on
// the visual style, then shows the welcome box and waits for it to close.
void on_created();
// 时钟1: the clock label shows the local date and time.
void on_clock();
// 时钟2: the advert label shows one byte more, in the next random colour.
void on_marquee();
// 按钮7: silences every clip.
void on_stop();
// 按钮9: the About box.
void on_about();

// Releases the advert line and the shown part; the runtime calls it once at
// the end.
void exit_clean_up();

// The handlers above, for the main window's description, with the clip
// buttons' (app/own_sound_buttons.h).
board::Handlers handlers();

// The clip buttons in number order, each with its request handler and what
// it shows, for the remote control: a request plays what a click plays.
std::vector<gui::RemoteButton> remote_buttons();

}  // namespace app
