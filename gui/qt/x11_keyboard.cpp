#include "gui/qt/x11_keyboard.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <utility>

// After Qt's headers: Xlib's macros (KeyPress, FocusIn, None, Bool) would clash
// with their names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace gui::qt::x11 {

namespace {

// Qt's own connection; nullptr where Qt runs on no X server.
Display* display() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
}

// Qt's own window activation waits a moment before it believes a window
// lost the focus, so a short absence shows only in the server's events.
class FocusWatch : public QObject, public QAbstractNativeEventFilter {
public:
    FocusWatch(QObject* owner, std::function<void()> came) : QObject(owner), came_(std::move(came)) {
        qGuiApp->installNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_FOCUS_IN) came_();
        return false;
    }

private:
    std::function<void()> came_;
};

}  // namespace

bool ask_for_detectable_auto_repeat() {
    Display* server = display();
    if (server == nullptr) return false;
    Bool supported = False;
    return XkbSetDetectableAutoRepeat(server, True, &supported) && supported;
}

void on_focus_in(QObject* owner, std::function<void()> came) {
    if (display() == nullptr) return;
    // The owner deletes it; the filter's own destructor takes it off the list.
    new FocusWatch(owner, std::move(came));
}

std::optional<bool> key_down(std::uint32_t code) {
    Display* server = display();
    if (server == nullptr || code > 255) return std::nullopt;
    char keys[32];
    XQueryKeymap(server, keys);
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

}  // namespace gui::qt::x11
