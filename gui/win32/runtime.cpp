// The GUI runtime over Win32 (user32, gdi32), for the Windows build.
//
// Threads: everything here runs on the GUI thread, the one that called
// start(); handlers run on it one at a time, nested only inside a message
// box's own loop. So no lock guards anything: the window, the look and the
// generator below are touched by that thread alone.
//
// Texts: the board's GBK bytes go to the A-functions as they are, so they
// show right where the system's ANSI code page is 936 (a Chinese Windows, or
// Wine under a zh_CN locale).
#include "gui/runtime.h"

#include "gui/fatal_error.h"
#include "gui/random_integers.h"
#include "gui/win32/button_style.h"
#include "gui/win32/control_timer.h"
#include "gui/win32/group_box.h"
#include "gui/win32/hyperlink_box.h"
#include "gui/win32/label.h"
#include "gui/win32/main_window.h"
#include "gui/win32/message_box.h"

#include <windows.h>

#include <memory>
#include <new>

namespace gui {

namespace {

using win32::MainWindow;

std::unique_ptr<MainWindow> g_window;  // from create_window() until the message loop has ended
RandomIntegers g_random;

template <typename T>
T* find_control(std::uint32_t window, std::uint32_t control) {
    if (g_window == nullptr || g_window->id() != window) return nullptr;
    return dynamic_cast<T*>(g_window->control(control));
}

}  // namespace

void start() {
    std::set_new_handler([] { fatal_error("out of memory"); });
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

void set_caption(std::uint32_t window, std::uint32_t control, std::string_view gbk_text) {
    if (auto* label = find_control<win32::Label>(window, control)) label->set_caption(gbk_text);
}

void set_text_colour(std::uint32_t window, std::uint32_t control, Colour colour) {
    if (auto* label = find_control<win32::Label>(window, control)) label->set_colour(colour);
}

void set_alignment(std::uint32_t window, std::uint32_t control, Align align) {
    if (auto* label = find_control<win32::Label>(window, control)) label->set_align(align);
}

void set_period(std::uint32_t window, std::uint32_t control, int period_ms) {
    if (auto* timer = find_control<win32::ControlTimer>(window, control)) timer->set_period(period_ms);
}

void message_box(std::string_view gbk_title, std::string_view gbk_text) {
    win32::show_message_box(gbk_title, gbk_text);
    // Without a window manager to do it (Wine on a bare X server), the main
    // window would not take the keys again until clicked.
    if (g_window != nullptr) g_window->activate();
}

LocalTime local_time() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

int random_integer(int low, int high) { return g_random.draw(low, high); }

void use_visual_style(int scheme) {
    win32::set_xp_look(scheme == 2);
    if (g_window != nullptr)
        RedrawWindow(g_window->window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace gui
