// A hyperlink box: a caption that opens an address when the left mouse
// button is pressed on it (on the press, not the release), or Return or
// Space while it has the keyboard focus. While the pointer is over it the
// box holds the mouse capture and draws in its pointer-over colour;
// otherwise in its visited colour after a successful open, else in its
// normal colour. With the focus it shows the dotted focus rectangle around
// its caption.
#pragma once

#include "gui/win32/control_object.h"
#include "window_model/window_types.h"

#include <string>

namespace gui::win32 {

class HyperlinkBox : public WindowedControl {
public:
    HyperlinkBox(HWND parent, const Control& control);

    static void register_class();
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    void paint(HWND window, HDC dc, const RECT& area) const;
    void point_at(HWND window);
    void stop_pointing(HWND window);
    void open(HWND window);

    std::string caption_;  // GBK
    std::string address_;  // used exactly as given
    Colour normal_, visited_colour_, over_;
    bool pointed_at_ = false;
    bool visited_ = false;  // the latest attempt to open succeeded
};

}  // namespace gui::win32
