/*
 * Keeps one system timer in step with period_: the constructor starts it through set_period(),
 * each change replaces it, and the destructor kills it.
 */
#include "gui/win32/control_timer.h"

#include <algorithm>

namespace gui::win32 {

ControlTimer::ControlTimer(HWND owner, UINT_PTR id, int period_ms, Handler handler)
    : owner_(owner), id_(id), handler_(handler) {
    // period_ is still 0 here, so a period of 0 or less sets no timer.
    set_period(period_ms);
}

ControlTimer::~ControlTimer() { KillTimer(owner_, id_); }

void ControlTimer::set_period(int period_ms) {
    period_ms = std::max(period_ms, 0);
    if (period_ms == period_) return;
    KillTimer(owner_, id_);
    period_ = period_ms;
    if (period_ > 0) SetTimer(owner_, id_, static_cast<UINT>(period_), nullptr);
}

void ControlTimer::tick() const {
    if (handler_ != nullptr) handler_();
}

}  // namespace gui::win32
