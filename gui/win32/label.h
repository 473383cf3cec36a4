// A label that draws itself: background, then its caption on one line,
// vertically centred, at the left, in the centre or against the right edge.
// Right-aligned text keeps its end at the right edge, so a caption wider than
// the label loses its beginning, not its end.
#pragma once

#include "gui/win32/control_object.h"
#include "gui/window_description.h"

#include <string>
#include <string_view>

namespace gui::win32 {

class Label : public WindowedControl {
public:
    Label(HWND parent, const Control& control);

    void set_caption(std::string_view gbk_caption);
    void set_colour(Colour colour);
    void set_align(Align align);

    static void register_class();
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    void paint(HDC dc, const RECT& area) const;

    std::string caption_;  // GBK
    Colour colour_;
    Align align_;
};

}  // namespace gui::win32
