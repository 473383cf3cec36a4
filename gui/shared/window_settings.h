// The settings handlers change at run time (gui/runtime.h), carried out on
// the window a runtime has built, whatever toolkit draws it. A runtime's
// labels and timers take their settings through the interfaces below, its
// main window finds them by identifier, and the runtime names that window
// here while it is open; window_settings.cpp does the rest for both
// runtimes.
//
// Threads: the GUI thread alone.
#pragma once

#include "window_model/window_types.h"

#include <cstdint>
#include <string_view>

namespace gui::shared {

// A label's settings; each takes effect at once.
class LabelSettings {
public:
    virtual void set_caption(std::string_view gbk_caption) = 0;  // the label keeps its own copy
    virtual void set_text_colour(Colour colour) = 0;
    virtual void set_alignment(Align align) = 0;

protected:
    ~LabelSettings() = default;
};

// A timer's one setting: a negative period counts as 0 (stopped); the
// period it has changes nothing; any other stops it and, above 0, starts it
// again, so its next tick comes that many milliseconds later.
class TimerSettings {
public:
    virtual void set_period(int period_ms) = 0;

protected:
    ~TimerSettings() = default;
};

// The open window, as the settings reach it.
class OpenWindow {
public:
    virtual std::uint32_t id() const = 0;
    // The label or timer with identifier `control`; nullptr if none.
    virtual LabelSettings* label(std::uint32_t control) const = 0;
    virtual TimerSettings* timer(std::uint32_t control) const = 0;

protected:
    ~OpenWindow() = default;
};

// The window the settings go to from now on.
void set_open_window(const OpenWindow* window);
// `window` is going: if it is the one the settings go to, none is from now on.
void forget_window(const OpenWindow* window);

}  // namespace gui::shared
