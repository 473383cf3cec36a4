/*
 * Paints a group box as background, frame line and caption, in that order, since each covers part
 * of the one before. handle() offers every message to PushButton::parent_message first, because
 * buttons notify their parent window, and only then answers the paint or falls back to the system.
 */
#include "gui/win32/group_box.h"

#include "gui/win32/button_style.h"
#include "gui/win32/caption_text.h"
#include "gui/win32/push_button.h"
#include "gui/win32/window_class.h"

namespace gui::win32 {

namespace {

constexpr char kClassName[] = "SfxGroupBox";

}  // namespace

void GroupBox::register_class() {
    register_window_class(kClassName, object_procedure<GroupBox>, LoadCursor(nullptr, IDC_ARROW));
}

GroupBox::GroupBox(HWND parent, const Control& control)
    : WindowedControl(control), caption_(control.caption), colour_(control.text_colour) {
    // WS_CLIPCHILDREN keeps the background fill from painting over the child buttons.
    window_ = create_control_window(kClassName, control, parent, this, WS_CLIPCHILDREN);
}

LRESULT GroupBox::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (PushButton::parent_message(message, wparam, lparam)) return 0;
    if (message == WM_PAINT) return answer_paint(window, [this](HDC dc, const RECT& area) { paint(dc, area); });
    return DefWindowProcA(window, message, wparam, lparam);
}

void GroupBox::paint(HDC dc, const RECT& area) const {
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    // Selected before measuring, so both the height and the width below are those of the caption's
    // font.
    HGDIOBJ old_font = SelectObject(dc, font_.handle());
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    // The frame line runs through the middle of the caption's line.
    RECT frame = area;
    frame.top += metrics.tmHeight / 2;
    draw_group_frame(dc, frame);
    if (!caption_.empty()) {
        SIZE extent;
        GetTextExtentPoint32A(dc, caption_.c_str(), static_cast<int>(caption_.size()), &extent);
        // In a box 200 wide, a caption 60 wide gives left = 70 and a title from 68 to 132.
        const int left = (area.right - extent.cx) / 2;
        RECT title{left - 2, 0, left + extent.cx + 2, metrics.tmHeight};
        FillRect(dc, &title, GetSysColorBrush(COLOR_BTNFACE));  // the line stops either side of the caption
        draw_caption(dc, title, caption_, font_.handle(), colour_ref(colour_), DT_CENTER | DT_NOPREFIX);
    }
    SelectObject(dc, old_font);
}

}  // namespace gui::win32
