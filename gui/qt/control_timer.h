// A timer control: ticks every period milliseconds and runs its handler on
// each tick; period 0 means stopped. Ticks never pile up: a timer that fell
// due several times while no events were handled ticks once.
#pragma once

#include "gui/shared/window_settings.h"
#include "window_model/window_types.h"

#include <QTimer>

namespace gui::qt {

class ControlTimer : public QTimer, public shared::TimerSettings {
public:
    ControlTimer(QObject* parent, int period_ms, Handler handler);

    // Negative counts as 0; the current period changes nothing; any other
    // stops the timer and, above 0, restarts it, so the next tick comes
    // period_ms after this call.
    void set_period(int period_ms) override;
    int period() const { return period_; }

private:
    int period_ = 0;
};

}  // namespace gui::qt
