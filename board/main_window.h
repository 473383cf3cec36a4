// The board's main window: its settings and every control, as a window
// description for the GUI runtime. The handlers of the window's events that
// are not clip buttons come from the caller (the start-up code), so this
// part knows nothing of what they do.
#pragma once

#include "gui/window_description.h"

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
};

// The main window, its controls in creation order; clip buttons get the
// play handlers of the clip bank.
gui::WindowDescription main_window(const Handlers& handlers);

}  // namespace board
