#include "gui/win32/hyperlink_box.h"

#include "gui/win32/caption_text.h"
#include "gui/win32/window_class.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <windowsx.h>

namespace gui::win32 {

namespace {

constexpr char kClassName[] = "SfxHyperlinkBox";

// ShellExecute reports success with a value above 32.
bool shell_succeeded(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result) > 32; }

// The shell's "open" on the address itself; failing that, the program the
// system has registered for opening ".htm" files, given the address.
bool open_address(const std::string& address) {
    if (shell_succeeded(ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL))) return true;
    char browser[MAX_PATH];
    DWORD length = sizeof browser;
    if (AssocQueryStringA(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, ".htm", "open", browser, &length) != S_OK) return false;
    return shell_succeeded(ShellExecuteA(nullptr, "open", browser, address.c_str(), nullptr, SW_SHOWNORMAL));
}

bool inside(HWND window, LPARAM position) {
    RECT area;
    GetClientRect(window, &area);
    const POINT point{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    return PtInRect(&area, point) != FALSE;
}

}  // namespace

void HyperlinkBox::register_class() {
    register_window_class(kClassName, object_procedure<HyperlinkBox>, LoadCursor(nullptr, IDC_HAND));
}

HyperlinkBox::HyperlinkBox(HWND parent, const Control& control)
    : WindowedControl(control),
      caption_(control.caption),
      address_(control.address),
      normal_(control.text_colour),
      visited_colour_(control.visited_colour),
      over_(control.over_colour) {
    window_ = create_control_window(kClassName, control, parent, this);
}

LRESULT HyperlinkBox::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: return answer_paint(window, [this, window](HDC dc, const RECT& area) { paint(window, dc, area); });
    // With the capture held, moves outside the box still arrive here: that
    // is how the box learns the pointer has left.
    case WM_MOUSEMOVE:
        if (inside(window, lparam))
            point_at(window);
        else
            stop_pointing(window);
        return 0;
    case WM_LBUTTONDOWN:
        // While the box holds the capture a press elsewhere also lands here.
        if (inside(window, lparam)) open(window);
        return 0;
    case WM_KEYDOWN:  // a key held down opens once
        if ((wparam == VK_RETURN || wparam == VK_SPACE) && (lparam & (1 << 30)) == 0) open(window);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:  // the focus rectangle comes and goes
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_CAPTURECHANGED:  // taken away, e.g. by a message box
        if (pointed_at_) {
            pointed_at_ = false;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    default: return DefWindowProcA(window, message, wparam, lparam);
    }
}

void HyperlinkBox::paint(HWND window, HDC dc, const RECT& area) const {
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    const Colour colour = pointed_at_ ? over_ : visited_ ? visited_colour_ : normal_;
    // DT_NOPREFIX shows an ampersand as itself.
    constexpr UINT kFormat = DT_CENTER | DT_VCENTER | DT_NOPREFIX;
    draw_caption(dc, area, caption_, font_.handle(), colour_ref(colour), kFormat);
    if (GetFocus() == window) {
        RECT focus = caption_extent(dc, area, caption_, font_.handle(), kFormat);
        InflateRect(&focus, 2, 1);
        IntersectRect(&focus, &focus, &area);
        DrawFocusRect(dc, &focus);
    }
}

void HyperlinkBox::point_at(HWND window) {
    if (pointed_at_) return;
    pointed_at_ = true;
    SetCapture(window);
    InvalidateRect(window, nullptr, FALSE);
}

void HyperlinkBox::stop_pointing(HWND window) {
    if (!pointed_at_) return;
    pointed_at_ = false;  // first, so the WM_CAPTURECHANGED that follows finds nothing to do
    ReleaseCapture();
    InvalidateRect(window, nullptr, FALSE);
}

void HyperlinkBox::open(HWND window) {
    if (address_.empty()) return;
    visited_ = open_address(address_);
    InvalidateRect(window, nullptr, FALSE);
}

}  // namespace gui::win32
