// The box is the system's, so its button is too: while the box is being
// built, a CBT hook catches the button's creation and subclasses it to paint
// itself in the XP-like look.
#include "gui/win32/message_box.h"

#include "gui/win32/button_style.h"

#include <windows.h>

#include <commctrl.h>

#include <string>

namespace gui::win32 {

namespace {

constexpr UINT_PTR kLookSubclass = 2;
constexpr char kPointerOver[] = "SfxPointerOver";  // window property: the pointer is over the button

void paint_in_look(HWND button) {
    PAINTSTRUCT paint_info;
    HDC dc = BeginPaint(button, &paint_info);
    RECT area;
    GetClientRect(button, &area);
    const LRESULT state = SendMessageA(button, BM_GETSTATE, 0, 0);
    const LONG_PTR style = GetWindowLongPtrA(button, GWL_STYLE);
    char caption[256];
    const int length = GetWindowTextA(button, caption, sizeof caption);
    const ButtonState look{
        .pressed = (state & BST_PUSHED) != 0,
        .focused = GetFocus() == button || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON,
        .has_focus = GetFocus() == button,
        .disabled = IsWindowEnabled(button) == FALSE,
        .pointer_over = GetPropA(button, kPointerOver) != nullptr,
    };
    draw_push_button(dc, area, look, std::string_view(caption, static_cast<std::size_t>(length > 0 ? length : 0)),
                     reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0)));
    EndPaint(button, &paint_info);
}

LRESULT CALLBACK look_procedure(HWND button, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
    switch (message) {
    case WM_PAINT: paint_in_look(button); return 0;
    case WM_MOUSEMOVE:
        if (GetPropA(button, kPointerOver) == nullptr) {
            SetPropA(button, kPointerOver, button);
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, button, 0};
            TrackMouseEvent(&track);
            InvalidateRect(button, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        RemovePropA(button, kPointerOver);
        InvalidateRect(button, nullptr, FALSE);
        break;
    // The system's button draws these state changes at once, outside
    // WM_PAINT: let it, then paint over it in the look.
    case BM_SETSTATE:
    case BM_SETSTYLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT: {
        const LRESULT result = DefSubclassProc(button, message, wparam, lparam);
        RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return result;
    }
    case WM_NCDESTROY:
        RemovePropA(button, kPointerOver);
        RemoveWindowSubclass(button, look_procedure, kLookSubclass);
        break;
    default: break;
    }
    return DefSubclassProc(button, message, wparam, lparam);
}

LRESULT CALLBACK on_window_created(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
        const auto* created = reinterpret_cast<const CBT_CREATEWNDA*>(lparam);
        const auto window = reinterpret_cast<HWND>(wparam);
        char class_name[16];
        if (GetClassNameA(window, class_name, sizeof class_name) > 0 && lstrcmpiA(class_name, "Button") == 0 &&
            (created->lpcs->style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON)
            SetWindowSubclass(window, look_procedure, kLookSubclass, 0);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

void show_message_box(HWND owner, std::string_view gbk_title, std::string_view gbk_text) {
    const std::string title(gbk_title), text(gbk_text);
    HHOOK hook = nullptr;
    if (xp_look()) hook = SetWindowsHookExA(WH_CBT, on_window_created, nullptr, GetCurrentThreadId());
    // Task-modal: every other window of the thread (with an owner, the owner,
    // the thread's one other window) takes no input while it is open, yet its
    // own loop goes on delivering their timer ticks.
    MessageBoxA(owner, text.c_str(), title.c_str(), MB_OK | MB_TASKMODAL);
    if (hook != nullptr) UnhookWindowsHookEx(hook);
}

}  // namespace gui::win32
