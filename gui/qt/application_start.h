// The Qt application on the desktop's display. Where no window can be opened
// (no display named, or one that does not answer) the program ends as a
// fatal error, with one line on standard error that names the display
// variables, instead of Qt's own abort and the lines of the platform's
// libraries before it.
#pragma once

class QApplication;

namespace gui::qt {

// The application for the program's whole run; `argv` stays valid as long.
QApplication* start_application(int& argc, char** argv);

}  // namespace gui::qt
