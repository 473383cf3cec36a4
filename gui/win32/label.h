// A label that draws itself: background, then its caption on one line,
// vertically centred, at the left, in the centre or against the right edge.
// Right-aligned text keeps its end at the right edge, so a caption wider than
// the label loses its beginning, not its end.
#pragma once

#include "gui/shared/window_settings.h"
#include "gui/win32/control_object.h"
#include "window_model/window_types.h"

#include <string>
#include <string_view>

namespace gui::win32 {

class Label : public WindowedControl, public shared::LabelSettings {
public:
    Label(HWND parent, const Control& control);

    void set_caption(std::string_view gbk_caption) override;
    void set_text_colour(Colour colour) override;
    void set_alignment(Align align) override;

    static void register_class();
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    void paint(HDC dc, const RECT& area) const;

    std::string caption_;  // GBK
    Colour colour_;
    Align align_;
};

}  // namespace gui::win32
