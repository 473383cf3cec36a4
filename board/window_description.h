// The board's main window: its settings and every control, as a window
// description for the GUI runtime. The handlers of the window's events come
// from the caller (the start-up code), so this part knows nothing of what
// they do; the clip buttons' handlers are the clip bank's unless the caller
// looks them up elsewhere.
#pragma once

#include "clips/play_handlers.h"
#include "window_model/window_types.h"

#include <cstdint>

namespace board {

inline constexpr std::uint32_t kMainWindow = 0x52010001;

// The controls the handlers change at run time.
inline constexpr std::uint32_t kAdvertLabel = 0x16010030;   // 标签2
inline constexpr std::uint32_t kClockLabel = 0x160100f5;    // 标签3
inline constexpr std::uint32_t kClockTimer = 0x160100f1;    // 时钟1
inline constexpr std::uint32_t kMarqueeTimer = 0x160101f5;  // 时钟2

struct Handlers {
    gui::Handler created = nullptr;  // the window exists with all its controls
    gui::Handler stop = nullptr;     // click on 按钮7
    gui::Handler about = nullptr;    // click on 按钮9
    gui::Handler clock = nullptr;    // tick of 时钟1
    gui::Handler marquee = nullptr;  // tick of 时钟2
    // The handler of clip button 按钮<button>: the clip bank's play handler.
    gui::Handler (*clip_button)(int button) = clips::play_handler;
    // A clip button's menu, its file dialog and a file dropped on it; unset,
    // the buttons have none.
    gui::OwnSoundHandlers own_sound{};
};

// The control identifier of 按钮<button>; 0 for a number no button has.
std::uint32_t button_id(int button);

// The main window, its controls in creation order.
gui::WindowDescription window_description(const Handlers& handlers);

}  // namespace board
