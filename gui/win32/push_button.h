// A push button: the system's button, drawn by us (owner-drawn) in the
// classic or the XP-like look, with the pointer tracked so the look can show
// it. A click, or Space while it has the focus, runs the button's handler
// once.
#pragma once

#include "gui/win32/control_object.h"
#include "window_model/window_types.h"

#include <string>

namespace gui::win32 {

class PushButton : public WindowedControl {
public:
    PushButton(HWND parent, const Control& control);

    // For the procedure of the button's parent: clicks (WM_COMMAND) and
    // drawing (WM_DRAWITEM) of a PushButton among its children. False if the
    // message is of neither kind or from another window.
    static bool parent_message(UINT message, WPARAM wparam, LPARAM lparam);
    // Runs the handler once, as a click does: Return on the focused button.
    void press() const;

private:
    static PushButton* from(HWND button);
    static LRESULT CALLBACK pointer_procedure(HWND button, UINT message, WPARAM wparam, LPARAM lparam,
                                              UINT_PTR subclass, DWORD_PTR self);
    void draw(const DRAWITEMSTRUCT& item) const;

    std::string caption_;  // GBK
    Handler handler_;
    bool pointer_over_ = false;
};

}  // namespace gui::win32
