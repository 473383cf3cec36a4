#include "gui/qt/x11_keyboard.h"

#include <QGuiApplication>

// After Qt's headers: Xlib's macros (KeyPress, None, Bool) would clash with their names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace gui::qt::x11 {

namespace {

// Qt's own connection; nullptr where Qt runs on no X server.
Display* display() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
}

}  // namespace

bool ask_for_detectable_auto_repeat() {
    Display* server = display();
    if (server == nullptr) return false;
    Bool supported = False;
    return XkbSetDetectableAutoRepeat(server, True, &supported) && supported;
}

std::optional<bool> key_down(std::uint32_t code) {
    Display* server = display();
    if (server == nullptr || code > 255) return std::nullopt;
    char keys[32];
    XQueryKeymap(server, keys);
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

}  // namespace gui::qt::x11
