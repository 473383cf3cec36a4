#include "gui/win32/window_fonts.h"

#include <string>

namespace gui::win32 {

namespace {

// Face names are UTF-8 in the description; the wide call takes them whatever
// the system's code page is.
std::wstring wide_from_utf8(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    return wide;
}

HFONT create_font(const Font& font) {
    LOGFONTW description{};
    description.lfHeight = -font.pixel_height;  // negative: the characters' own height, leading excluded
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfQuality = PROOF_QUALITY;
    const std::wstring face = wide_from_utf8(font.face);
    face.copy(description.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&description);
}

}  // namespace

WindowFont::WindowFont(const Font& font)
    : handle_(font.face != nullptr ? create_font(font) : nullptr), owned_(handle_ != nullptr) {
    if (handle_ == nullptr) handle_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

WindowFont::~WindowFont() {
    if (owned_) DeleteObject(handle_);
}

}  // namespace gui::win32
