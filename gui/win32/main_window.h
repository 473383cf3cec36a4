// The main window as Win32 windows, built from a window description: a
// fixed frame with caption bar, close and minimise boxes, centred on the
// primary screen, and its controls as child windows. Closing it destroys it
// and every control, and ends the message loop. While the object exists, the
// handlers' settings reach its labels and timers
// (gui/shared/window_settings.h).
//
// The keyboard: the window is no dialog, so the keys that move the focus are
// taken from the message loop before the controls see them (take_key):
// Tab along the description's Tab order, the arrow keys across its arrow
// grid, Return on a button as Space. The window keeps the control that had
// the focus when it was deactivated (a message box opened) and gives it the
// focus back when it is active again.
#pragma once

#include "gui/shared/keyboard_focus.h"
#include "gui/shared/window_settings.h"
#include "gui/win32/control_object.h"
#include "window_model/window_types.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace gui::win32 {

class MainWindow : public shared::OpenWindow {
public:
    explicit MainWindow(const WindowDescription& description);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    std::uint32_t id() const override { return id_; }
    HWND window() const { return window_; }
    // The control with identifier `id`; nullptr if none.
    ControlObject* control(std::uint32_t id) const;
    shared::LabelSettings* label(std::uint32_t id) const override;
    shared::TimerSettings* timer(std::uint32_t id) const override;
    // Esc, Tab, the arrow keys and Return, pressed in this window or one of
    // its controls: does what they do and says so; false for any other
    // message, which the loop dispatches as usual.
    bool take_key(const MSG& message);
    // After a message box: the window active again, with its focus back.
    void activate() const;

    static void register_class();
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    void create_controls(const WindowDescription& description);
    std::unique_ptr<ControlObject> create(const Control& control, HWND parent);
    void focus(std::uint32_t control) const;
    std::uint32_t focused_control() const;

    std::uint32_t id_;
    HWND window_ = nullptr;
    std::unordered_map<std::uint32_t, std::unique_ptr<ControlObject>> controls_;
    std::vector<std::uint32_t> tab_order_;
    shared::ArrowKeys arrow_keys_;
    std::uint32_t focus_kept_;  // what gets the focus when the window is active again
};

}  // namespace gui::win32
