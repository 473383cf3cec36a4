// A timer control: ticks every period milliseconds and runs its handler on
// each tick; period 0 means stopped. It is a system timer of the main window
// (SetTimer), so ticks never pile up: one that fell due several times while
// no messages were handled ticks once.
#pragma once

#include "gui/shared/window_settings.h"
#include "gui/win32/control_object.h"
#include "window_model/window_types.h"

namespace gui::win32 {

class ControlTimer : public ControlObject, public shared::TimerSettings {
public:
    // `owner` gets the WM_TIMER messages, with `id` as the timer's number.
    ControlTimer(HWND owner, UINT_PTR id, int period_ms, Handler handler);
    ~ControlTimer() override;

    // Negative counts as 0; the current period changes nothing; any other
    // stops the timer and, above 0, restarts it, so the next tick comes
    // period_ms after this call.
    void set_period(int period_ms) override;
    void tick() const;

private:
    HWND owner_;
    UINT_PTR id_;
    Handler handler_;
    int period_ = 0;
};

}  // namespace gui::win32
