// A caption on one line, as every control here draws it: GBK bytes through
// DrawTextA (the ANSI code page reads them), in the control's font and
// colour, over whatever the control painted below it.
#pragma once

#include <windows.h>

#include <string_view>

namespace gui::win32 {

// `format`: DrawText's placement flags (DT_LEFT, DT_CENTER, DT_VCENTER ...);
// the text is always one line.
void draw_caption(HDC dc, RECT area, std::string_view gbk_caption, HFONT font, COLORREF colour, UINT format);

// Where draw_caption() puts the caption's text within `area`.
RECT caption_extent(HDC dc, RECT area, std::string_view gbk_caption, HFONT font, UINT format);

}  // namespace gui::win32
