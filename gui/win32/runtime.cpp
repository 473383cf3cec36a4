// The GUI runtime over Win32 (user32, gdi32), for the Windows build. The
// settings, the random integers and the exit routine are the same for both
// runtimes (gui/shared/); this file holds what Win32 does its own way.
//
// Threads: everything here runs on the GUI thread, the one that called
// start(); handlers run on it one at a time, nested only inside a message
// box's own loop. So no lock guards anything: the window and the look below
// are touched by that thread alone.
//
// Texts: the board's GBK bytes go to the A-functions as they are, so they
// show right where the system's ANSI code page is 936 (a Chinese Windows, or
// Wine under a zh_CN locale).
#include "gui/runtime.h"

#include "gui/shared/fatal_error.h"
#include "gui/win32/button_style.h"
#include "gui/win32/group_box.h"
#include "gui/win32/hyperlink_box.h"
#include "gui/win32/label.h"
#include "gui/win32/main_window.h"
#include "gui/win32/message_box.h"

#include <windows.h>

#include <memory>

namespace gui {

namespace {

using win32::MainWindow;

std::unique_ptr<MainWindow> g_window;  // from create_window() until the message loop has ended

}  // namespace

void start() {
    shared::make_running_out_of_memory_fatal();
    win32::MainWindow::register_class();
    win32::GroupBox::register_class();
    win32::Label::register_class();
    win32::HyperlinkBox::register_class();
}

void create_window(const WindowDescription& description) {
    g_window = std::make_unique<MainWindow>(description);
    if (description.created != nullptr) description.created();
}

void run_message_loop() {
    MSG message;
    while (g_window != nullptr && GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (g_window->take_key(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    g_window.reset();  // its windows are destroyed by now; this frees their objects and fonts
}

void message_box(std::string_view gbk_title, std::string_view gbk_text) {
    win32::show_message_box(g_window != nullptr ? g_window->window() : nullptr, gbk_title, gbk_text);
    // Without a window manager to do it (Wine on a bare X server), the main
    // window would not take the keys again until clicked.
    if (g_window != nullptr) g_window->activate();
}

LocalTime local_time() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

void use_visual_style(int scheme) {
    win32::set_xp_look(scheme == 2);
    if (g_window != nullptr)
        RedrawWindow(g_window->window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace gui
