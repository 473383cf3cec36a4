// The program's icon, drawn by code: a 32 × 32 tile with softened corners,
// dark grey-green with a glossy light patch near the top, inside a light grey
// rim, with a white "F" and "x" side by side across its middle.
#pragma once

#include <QImage>

namespace gui::qt {

// `size` × `size` (32 is the window's own), 32 bits per pixel with alpha
// (QImage::Format_ARGB32). Other sizes are the same drawing scaled, for the
// desktop's menus and docks.
QImage app_icon_image(int size = 32);

}  // namespace gui::qt
