// The main window as Win32 windows, built from a window description: a
// fixed frame with caption bar, close and minimise boxes, centred on the
// primary screen, and its controls as child windows. Closing it destroys it
// and every control, and ends the message loop.
#pragma once

#include "gui/win32/control_object.h"
#include "gui/window_description.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace gui::win32 {

class MainWindow {
public:
    explicit MainWindow(const WindowDescription& description);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    std::uint32_t id() const { return id_; }
    HWND window() const { return window_; }
    // The control with identifier `id`; nullptr if none.
    ControlObject* control(std::uint32_t id) const;

    static void register_class();
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    std::unique_ptr<ControlObject> create(const Control& control, HWND parent);

    std::uint32_t id_;
    HWND window_ = nullptr;
    std::unordered_map<std::uint32_t, std::unique_ptr<ControlObject>> controls_;
};

}  // namespace gui::win32
