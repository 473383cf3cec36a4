// Hands an address to the desktop. xdg-open gives it to the program the user
// chose for addresses of its kind; when xdg-open cannot start or ends with a
// failure status (no handler for the address, e.g. a messenger link with no
// messenger installed), the default web browser is started with it instead.
//
// xdg-open may run for as long as the program it started (on a desktop it
// does not recognise), so its end is learnt from the event loop, never
// waited for on the GUI thread; the browser counts as opened once it has
// started, since it too runs for as long as the user keeps it. Both are
// started directly with the address as their one argument, never through a
// shell, so nothing in the address is interpreted.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace gui::qt {

// Calls `outcome` once, from the event loop, with whether the address was
// opened: when xdg-open has ended, or next when it could not start. Never
// after `context` is gone.
void open_address(const QString& address, QObject* context, std::function<void(bool opened)> outcome);

}  // namespace gui::qt
