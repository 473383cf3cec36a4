// The board's values as Qt takes them: a colour (red + 256 × green + 65536 ×
// blue) as a QColor or QRgb, a GBK text (window_model/gbk_text.h) as a QString. The
// one place the Qt runtime converts either.
#pragma once

#include "window_model/gbk_text.h"
#include "window_model/window_types.h"

#include <QColor>
#include <QString>

#include <string_view>

namespace gui::qt {

constexpr QRgb qt_rgb(Colour c) { return qRgb(red_of(c), green_of(c), blue_of(c)); }

inline QColor qt_colour(Colour c) { return QColor(qt_rgb(c)); }

// Drawn as gui::utf8_from_gbk reads it: a lone first byte at the end left out.
inline QString qt_text(std::string_view gbk) { return QString::fromStdString(utf8_from_gbk(gbk)); }

}  // namespace gui::qt
