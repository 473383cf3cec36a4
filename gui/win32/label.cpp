#include "gui/win32/label.h"

#include "gui/win32/caption_text.h"
#include "gui/win32/window_class.h"

namespace gui::win32 {

namespace {

constexpr char kClassName[] = "SfxLabel";

}  // namespace

void Label::register_class() {
    register_window_class(kClassName, object_procedure<Label>, LoadCursor(nullptr, IDC_ARROW));
}

Label::Label(HWND parent, const Control& control)
    : WindowedControl(control), caption_(control.caption), colour_(control.text_colour), align_(control.align) {
    window_ = create_control_window(kClassName, control, parent, this);
}

// Each change schedules one repaint: a marquee tick that changes colour and
// caption paints once.
void Label::set_caption(std::string_view gbk_caption) {
    // Copies the bytes, so the caller's buffer need not outlive the call.
    caption_ = gbk_caption;
    InvalidateRect(window_, nullptr, FALSE);
}

void Label::set_text_colour(Colour colour) {
    colour_ = colour;
    InvalidateRect(window_, nullptr, FALSE);
}

void Label::set_alignment(Align align) {
    align_ = align;
    InvalidateRect(window_, nullptr, FALSE);
}

LRESULT Label::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint fills every pixel itself
    case WM_PAINT:
        // Drawn off screen and copied in one go, so the marquee does not flicker.
        return answer_paint(window, [this](HDC dc, const RECT& area) {
            HDC buffer = CreateCompatibleDC(dc);
            HBITMAP bitmap = CreateCompatibleBitmap(dc, area.right, area.bottom);
            HGDIOBJ old_bitmap = SelectObject(buffer, bitmap);
            paint(buffer, area);
            BitBlt(dc, 0, 0, area.right, area.bottom, buffer, 0, 0, SRCCOPY);
            SelectObject(buffer, old_bitmap);
            DeleteObject(bitmap);
            DeleteDC(buffer);
        });
    default: return DefWindowProcA(window, message, wparam, lparam);
    }
}

void Label::paint(HDC dc, const RECT& area) const {
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    UINT horizontal = DT_LEFT;
    if (align_ == Align::Centre) horizontal = DT_CENTER;
    if (align_ == Align::Right) horizontal = DT_RIGHT;
    // Without DT_NOPREFIX an ampersand would vanish and underline the character after it.
    draw_caption(dc, area, caption_, font_.handle(), colour_ref(colour_), horizontal | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace gui::win32
