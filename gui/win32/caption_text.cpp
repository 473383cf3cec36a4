#include "gui/win32/caption_text.h"

namespace gui::win32 {

namespace {

// The caption up to its last whole character. The marquee cuts its text by
// bytes, so a caption may end with the first byte of a two-byte character,
// which DrawTextA would show as "?"; it is left out, as on Linux.
std::size_t whole_characters(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size()) {
        const std::size_t character = IsDBCSLeadByte(static_cast<BYTE>(text[length])) ? 2 : 1;
        if (length + character > text.size()) break;
        length += character;
    }
    return length;
}

}  // namespace

RECT caption_extent(HDC dc, RECT area, std::string_view gbk_caption, HFONT font, UINT format) {
    HGDIOBJ old_font = SelectObject(dc, font);
    RECT text = area;
    const int length = static_cast<int>(whole_characters(gbk_caption));
    DrawTextA(dc, gbk_caption.data(), length, &text, format | DT_SINGLELINE | DT_CALCRECT);
    SelectObject(dc, old_font);
    // DT_CALCRECT keeps the left and top: place the extent as drawing would.
    const int width = text.right - text.left, height = text.bottom - text.top;
    if (format & DT_CENTER) text.left = area.left + (area.right - area.left - width) / 2;
    if (format & DT_VCENTER) text.top = area.top + (area.bottom - area.top - height) / 2;
    return {text.left, text.top, text.left + width, text.top + height};
}

void draw_caption(HDC dc, RECT area, std::string_view gbk_caption, HFONT font, COLORREF colour, UINT format) {
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextA(dc, gbk_caption.data(), static_cast<int>(whole_characters(gbk_caption)), &area, format | DT_SINGLELINE);
    SelectObject(dc, old_font);
}

}  // namespace gui::win32
