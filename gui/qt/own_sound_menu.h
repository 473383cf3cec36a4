// A clip button's menu, file dialog and drop (gui/own_sound_controls.h), for
// the main window to hand the events of its buttons to.
#pragma once

#include "window_model/window_types.h"

#include <QEvent>
#include <QPushButton>

namespace gui::qt {

// Lets `button` (按钮<number>) take dropped files.
void accept_dropped_files(QPushButton* button);

// Handles `event` on `button` if it is the button's menu (a context-menu
// event, Shift+F10) or a file dragged onto it: true when it was.
bool own_sound_event(QPushButton* button, int number, const OwnSoundHandlers& handlers, QEvent* event);

}  // namespace gui::qt
