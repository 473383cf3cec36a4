// Fonts of the window as GDI fonts. A face the description names is created
// by that name (Windows, or Wine's font substitutes, find the installed
// font); no face means the system's default GUI font.
#pragma once

#include "window_model/window_types.h"

#include <windows.h>

namespace gui::win32 {

// Owns the GDI font of one control; the stock default GUI font is shared and
// never deleted.
class WindowFont {
public:
    explicit WindowFont(const Font& font);
    ~WindowFont();
    WindowFont(const WindowFont&) = delete;
    WindowFont& operator=(const WindowFont&) = delete;

    HFONT handle() const { return handle_; }

private:
    HFONT handle_;
    bool owned_;
};

}  // namespace gui::win32
