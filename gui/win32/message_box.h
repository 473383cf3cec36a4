// The program's message boxes: MessageBoxA, OK only, task-modal, no owner.
// Once the XP-like look is on, the box's button is drawn in it too.
#pragma once

#include <string_view>

namespace gui::win32 {

void show_message_box(std::string_view gbk_title, std::string_view gbk_text);

}  // namespace gui::win32
