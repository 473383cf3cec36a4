/*
 * Ties one system button to one object through two routes. The constructor stores the object's
 * address in the window's user data, which parent_message() reads to send clicks to press() and
 * drawing to draw(), and hands it to the subclass, where pointer_procedure() tracks the pointer.
 * The tracked flag shows only at the next WM_DRAWITEM, so both of its changes invalidate the
 * window. Both addresses are raw: the object must not move while the window exists.
 */
#include "gui/win32/push_button.h"

#include "gui/win32/button_style.h"

#include <commctrl.h>

namespace gui::win32 {

namespace {

constexpr UINT_PTR kPointerSubclass = 1;

}  // namespace

PushButton::PushButton(HWND parent, const Control& control)
    : WindowedControl(control), caption_(control.caption), handler_(control.handler) {
    window_ = CreateWindowExA(0, "BUTTON", caption_.c_str(),
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_PUSHBUTTON | BS_OWNERDRAW,
                              control.left, control.top, control.width, control.height, parent, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (window_ == nullptr) return;
    SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.handle()), FALSE);
    // The system's button leaves its user data alone: it is free to name the object.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowSubclass(window_, pointer_procedure, kPointerSubclass, reinterpret_cast<DWORD_PTR>(this));
}

PushButton* PushButton::from(HWND button) {
    // User data of zero comes back as null, which parent_message() takes as a message that is not
    // its own.
    return button == nullptr ? nullptr : reinterpret_cast<PushButton*>(GetWindowLongPtrA(button, GWLP_USERDATA));
}

bool PushButton::parent_message(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) {
        // An owner-drawn button reports the second click of a quick pair as a
        // double click; to the user it is one more click.
        const WORD code = HIWORD(wparam);
        PushButton* button = from(reinterpret_cast<HWND>(lparam));
        // Menu and accelerator commands carry a null lparam, so they end here, as do other
        // notifications such as BN_SETFOCUS.
        if (button == nullptr || (code != BN_CLICKED && code != BN_DOUBLECLICKED)) return false;
        button->press();
        return true;
    }
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        // The type is tested first because for a menu item hwndItem holds a menu handle, not a
        // window.
        PushButton* button = item->CtlType == ODT_BUTTON ? from(item->hwndItem) : nullptr;
        if (button == nullptr) return false;
        button->draw(*item);
        return true;
    }
    return false;
}

void PushButton::press() const {
    if (handler_ != nullptr) handler_();
}

void PushButton::draw(const DRAWITEMSTRUCT& item) const {
    // ODS_DEFAULT alone gives focused without has_focus; ODS_FOCUS sets both.
    const ButtonState state{
        .pressed = (item.itemState & ODS_SELECTED) != 0,
        .focused = (item.itemState & (ODS_FOCUS | ODS_DEFAULT)) != 0,
        .has_focus = (item.itemState & ODS_FOCUS) != 0,
        .disabled = (item.itemState & ODS_DISABLED) != 0,
        .pointer_over = pointer_over_,
    };
    draw_push_button(item.hDC, item.rcItem, state, caption_, font_.handle());
}

// Entering and leaving repaint the button, so the XP-like look shows its rim.
LRESULT CALLBACK PushButton::pointer_procedure(HWND button, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                               DWORD_PTR self) {
    auto* object = reinterpret_cast<PushButton*>(self);
    if (message == WM_MOUSEMOVE && !object->pointer_over_) {
        object->pointer_over_ = true;
        // A leave request is spent once WM_MOUSELEAVE arrives, so each entry makes a new one; the
        // flag keeps further moves from repeating it.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, button, 0};
        TrackMouseEvent(&track);
        InvalidateRect(button, nullptr, FALSE);
    } else if (message == WM_MOUSELEAVE) {
        object->pointer_over_ = false;
        InvalidateRect(button, nullptr, FALSE);
    } else if (message == WM_NCDESTROY) {
        // Removal needs the same procedure and id as the installation; the message still goes on
        // below.
        RemoveWindowSubclass(button, pointer_procedure, kPointerSubclass);
    }
    return DefSubclassProc(button, message, wparam, lparam);
}

}  // namespace gui::win32
