// A group box: a frame line with its caption centred in the top edge, in the
// caption's own colour and font, drawn by us in the classic or the XP-like
// look. It is the parent of the clip buttons, so it also takes their clicks
// and drawing, which the system's group box would not pass on.
#pragma once

#include "gui/win32/control_object.h"
#include "window_model/window_types.h"

#include <string>

namespace gui::win32 {

class GroupBox : public WindowedControl {
public:
    GroupBox(HWND parent, const Control& control);

    static void register_class();
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    void paint(HDC dc, const RECT& area) const;

    std::string caption_;  // GBK
    Colour colour_;
};

}  // namespace gui::win32
