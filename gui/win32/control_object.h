// One object per control of the main window; the main window owns them all
// and finds a control's object by its identifier.
#pragma once

#include "gui/win32/window_fonts.h"
#include "window_model/window_types.h"

#include <windows.h>

namespace gui::win32 {

class ControlObject {
public:
    virtual ~ControlObject() = default;
    // The control's window; a timer has none.
    virtual HWND window() const { return nullptr; }
};

// A control with a window of its own, drawn in the control's font.
class WindowedControl : public ControlObject {
public:
    HWND window() const override { return window_; }

protected:
    explicit WindowedControl(const Control& control) : font_(control.font) {}

    HWND window_ = nullptr;  // set by the control's constructor; destroyed with the main window
    WindowFont font_;
};

}  // namespace gui::win32
