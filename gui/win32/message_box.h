// The program's message boxes: MessageBoxA, OK only, task-modal, owned by the
// main window while there is one, so the system keeps the box above it.
// Once the XP-like look is on, the box's button is drawn in it too.
#pragma once

#include <windows.h>

#include <string_view>

namespace gui::win32 {

// `owner` may be nullptr: a box of the program's alone.
void show_message_box(HWND owner, std::string_view gbk_title, std::string_view gbk_text);

}  // namespace gui::win32
