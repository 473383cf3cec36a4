#include "gui/win32/window_class.h"

namespace gui::win32 {

void register_window_class(const char* name, WNDPROC procedure, HCURSOR cursor, HICON big_icon, HICON small_icon) {
    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.hCursor = cursor;
    window_class.hIcon = big_icon;
    window_class.hIconSm = small_icon;
    window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    window_class.lpszClassName = name;
    RegisterClassExA(&window_class);
}

HWND create_owned_window(const char* class_name, const char* text, DWORD style, int left, int top, int width,
                         int height, HWND parent, void* object) {
    // The window's procedure already runs during this call, so `object` may get messages before
    // the handle is returned.
    return CreateWindowExA(0, class_name, text, style, left, top, width, height, parent, nullptr,
                           GetModuleHandleA(nullptr), object);
}

HWND create_control_window(const char* class_name, const Control& control, HWND parent, void* object,
                           DWORD extra_style) {
    return create_owned_window(class_name, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | extra_style, control.left,
                               control.top, control.width, control.height, parent, object);
}

}  // namespace gui::win32
