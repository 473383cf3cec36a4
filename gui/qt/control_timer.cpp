#include "gui/qt/control_timer.h"

#include <algorithm>

namespace gui::qt {

ControlTimer::ControlTimer(QObject* parent, int period_ms, Handler handler) : QTimer(parent) {
    // A coarse timer may fire 5 % early or late; 999 ms should stay 999 ms.
    setTimerType(Qt::PreciseTimer);
    if (handler != nullptr) connect(this, &QTimer::timeout, this, handler);
    set_period(period_ms);
}

void ControlTimer::set_period(int period_ms) {
    period_ms = std::max(period_ms, 0);
    if (period_ms == period_) return;
    stop();
    period_ = period_ms;
    if (period_ > 0) start(period_);
}

}  // namespace gui::qt
