// What the Linux runtime adds for the clip buttons that may play a sound of
// the user's (WindowDescription::own_sound): on each such button a small
// menu (right-click, Shift+F10 or the Menu key) with 选择声音文件… and, while
// it has a sound of its own, 恢复原来的声音; a file dialog that starts in the
// user's Music folder; a file dropped on the button. Each calls the
// window's OwnSoundHandlers, and the focus goes back to the button.
//
// The operations below are the Qt runtime's alone: the Windows build keeps
// the built-in clips and calls none of them. Texts here are UTF-8, not GBK:
// the names of the user's files need not fit in GBK.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace gui {

// The clip button's caption (its accessible name follows it), cut with an
// ellipsis to fit the button in its own font where `fit` asks (a built-in
// caption is shown as it always is), and its tooltip (empty: none).
void set_button_text(std::uint32_t window, std::uint32_t control, std::string_view utf8_caption,
                     std::string_view utf8_tooltip, bool fit);

// A message box as message_box() shows one, its texts in UTF-8.
void tell(std::string_view utf8_title, std::string_view utf8_text);

// Runs `work` on a thread of its own, then `done` on the GUI thread; the
// window keeps working meanwhile, under a busy cursor. Where no thread is to
// be had, both run here at once. A `work` still running when the window
// closes is waited for before the runtime goes; its `done` is not run.
void run_off_gui_thread(std::function<void()> work, std::function<void()> done);

}  // namespace gui
