// Fonts of the window: the Windows face names the description uses, mapped
// to installed faces of the same style.
#pragma once

#include "window_model/window_types.h"

#include <QFont>

namespace gui::qt {

// Maps each Windows face to its installed stand-ins, the Windows names first
// so real Windows fonts win where they are installed. Needs the
// QApplication: substitutions made before it exists are lost.
void map_windows_faces();

// The face at its character height in pixels (the em height), weight normal.
// No face: the system's default GUI font, 宋体 at 12 px as on a Chinese
// Windows, so four-character captions fit their 64 × 24 buttons.
QFont font_of(const Font& font);

}  // namespace gui::qt
