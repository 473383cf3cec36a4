// The window's controls as assistive technology sees them (Qt's
// accessibility, AT-SPI on Linux). Qt's own widgets describe themselves: push
// buttons with their captions, the group box as a grouping with its caption,
// message boxes as alerts with their text. The runtime's own controls are
// described here: the main window as a window (a frame) with its title,
// labels as labels whose name and text are their current caption, hyperlink
// boxes as links named by their caption, described by their address, marked
// traversed once opened, and opened by their press action.
#pragma once

namespace gui::qt {

// Once, after the QApplication exists.
void install_accessibility();

}  // namespace gui::qt
