// What the runtime's own window classes (main window, group box, label,
// hyperlink box) share: each window belongs to one C++ object, handed over at
// creation and kept in the window's user data, and each class's procedure is
// that object's handle() member.
#pragma once

#include "window_model/window_types.h"

#include <windows.h>

#include <cstdint>

namespace gui::win32 {

// Registers a class whose windows run `procedure`, with the button-face
// background every control of the board has.
void register_window_class(const char* name, WNDPROC procedure, HCURSOR cursor, HICON big_icon = nullptr,
                           HICON small_icon = nullptr);

// Creates a window of one of those classes that belongs to `object`.
HWND create_owned_window(const char* class_name, const char* text, DWORD style, int left, int top, int width,
                         int height, HWND parent, void* object);

// The same for a control: a visible child of `parent` at the control's place
// and size, clipped by the siblings above it.
HWND create_control_window(const char* class_name, const Control& control, HWND parent, void* object,
                           DWORD extra_style = 0);

// The procedure of a class whose objects are T: the messages of a window go
// to the T it was created for. Messages before WM_NCCREATE (there are a few)
// and after the object let go get the default handling.
template <typename T>
LRESULT CALLBACK object_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* object = reinterpret_cast<T*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (object == nullptr) return DefWindowProcA(window, message, wparam, lparam);
    return object->handle(window, message, wparam, lparam);
}

// Answers WM_PAINT: paint(dc, client area) between BeginPaint and EndPaint.
template <typename Paint>
LRESULT answer_paint(HWND window, Paint paint) {
    PAINTSTRUCT paint_info;
    HDC dc = BeginPaint(window, &paint_info);
    RECT area;
    GetClientRect(window, &area);
    paint(dc, area);
    EndPaint(window, &paint_info);
    return 0;
}

// A board colour (red + 256 × green + 65536 × blue) is already a COLORREF.
inline COLORREF colour_ref(std::uint32_t colour) { return static_cast<COLORREF>(colour); }

}  // namespace gui::win32
