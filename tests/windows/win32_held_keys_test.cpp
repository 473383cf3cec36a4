// The Win32 runtime's keys held down, under Wine: the board's window with
// handlers that count their clicks, and key messages queued to the focused
// button as the system queues a held key's: the first WM_KEYDOWN, repeats
// with bit 30 of lParam set (the key was down already), and the WM_KEYUP.
// Return and the keypad's Enter press the button at the first WM_KEYDOWN
// and their repeats press nothing; Space, which the system's button takes
// itself, presses it once, at the release. On 停止播放 and on 按钮4.
#include "board/window_description.h"
#include "window_model/gbk_text.h"
#include "gui/runtime.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr int kRepeats = 5;

// One key held on one button: its caption, the key, whether it is the
// keypad's (the extended-key bit), and the handler that should run.
struct Hold {
    const char* caption;  // UTF-8
    WPARAM key;
    bool keypad;
    const char* pressed;  // "stop" or "clip button 4"
};

const std::vector<Hold> kHolds = {
    {"停止播放", VK_RETURN, false, "stop"},         {"停止播放", VK_RETURN, true, "stop"},
    {"停止播放", VK_SPACE, false, "stop"},          {"小新笑声", VK_RETURN, false, "clip button 4"},
    {"小新笑声", VK_RETURN, true, "clip button 4"}, {"小新笑声", VK_SPACE, false, "clip button 4"},
};

std::vector<std::string> g_pressed;     // the handlers that ran, in order
std::vector<std::string> g_after_hold;  // what each hold pressed, joined
std::size_t g_next_hold = 0, g_pressed_before = 0;
int g_focus_tries = 0;  // ticks spent waiting for a button to take the focus

void no_op() {}

// The child window of `parent` (at any depth) whose text is `gbk`.
HWND child_with_text(HWND parent, const std::string& gbk) {
    struct Search {
        std::string text;
        HWND found = nullptr;
    } search{gbk};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            char text[64] = {};
            GetWindowTextA(child, text, sizeof text);
            if (s->text != text) return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

LPARAM key_lparam(WPARAM key, bool keypad, bool was_down, bool released) {
    const LPARAM scan = key == VK_RETURN ? 0x1C : 0x39;
    return 1 | scan << 16 | LPARAM(keypad) << 24 | LPARAM(was_down) << 30 | LPARAM(released) << 31;
}

// Gives `button` the keyboard focus, its window made active first; whether
// it has it. Without a window manager Wine may take a while to activate a
// window of a session just started.
bool focus(HWND main, HWND button) {
    SetForegroundWindow(main);
    SetActiveWindow(main);
    SetFocus(button);
    return button != nullptr && GetFocus() == button;
}

// Records what the last hold pressed, then queues the next one to its
// button, once it has the focus; after the last, closes the window. A thread
// timer's message comes only once the queue is empty, so each hold has been
// handled whole before the next.
void CALLBACK next_hold(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND main = FindWindowA("SfxMainWindow", nullptr);
    if (g_next_hold < kHolds.size()) {
        HWND button = child_with_text(main, gui::gbk_from_utf8(kHolds[g_next_hold].caption));
        if (!focus(main, button) && ++g_focus_tries < 200) return;  // again at the next tick
    }
    if (g_next_hold > 0) {
        std::string pressed;
        for (std::size_t i = g_pressed_before; i < g_pressed.size(); ++i)
            pressed += (pressed.empty() ? "" : ",") + g_pressed[i];
        g_after_hold.push_back(pressed);
    }
    g_pressed_before = g_pressed.size();
    if (g_next_hold == kHolds.size()) {
        KillTimer(nullptr, timer);
        PostMessageA(main, WM_CLOSE, 0, 0);
        return;
    }
    const Hold& hold = kHolds[g_next_hold++];
    HWND button = GetFocus();
    PostMessageA(button, WM_KEYDOWN, hold.key, key_lparam(hold.key, hold.keypad, false, false));
    for (int i = 0; i < kRepeats; ++i)
        PostMessageA(button, WM_KEYDOWN, hold.key, key_lparam(hold.key, hold.keypad, true, false));
    PostMessageA(button, WM_KEYUP, hold.key, key_lparam(hold.key, hold.keypad, true, true));
}

void start_holds() { SetTimer(nullptr, 0, 50, next_hold); }

gui::Handler clip_button(int button) {
    if (button == 4) return [] { g_pressed.push_back("clip button 4"); };
    return [] { g_pressed.push_back("another clip button"); };
}

TEST(Win32Keys, AHeldKeyPressesTheFocusedButtonOnce) {
    gui::start();
    const board::Handlers handlers{
        .created = start_holds,
        .stop = [] { g_pressed.push_back("stop"); },
        .about = [] { g_pressed.push_back("about"); },
        .clock = no_op,
        .marquee = no_op,
        .clip_button = clip_button,
    };
    gui::create_window(board::window_description(handlers));
    gui::run_message_loop();
    ASSERT_EQ(g_after_hold.size(), kHolds.size()) << "the window closed before every hold was made";
    for (std::size_t i = 0; i < kHolds.size(); ++i) {
        const Hold& hold = kHolds[i];
        SCOPED_TRACE(std::string(hold.key == VK_SPACE ? "Space"
                                 : hold.keypad        ? "Enter"
                                                      : "Return") +
                     " held on " + hold.caption);
        EXPECT_EQ(g_after_hold[i], hold.pressed);
    }
}

}  // namespace
