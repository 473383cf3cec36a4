// GBK on Windows: through UTF-16 and code page 936 (GBK), which Windows
// converts whatever the system's own code page is.
#include "window_model/gbk_text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace gui {

namespace {

constexpr UINT kGbk = 936;

[[noreturn]] void not_gbk(std::string_view utf8) {
    std::fprintf(stderr, "gbk_from_utf8: not GBK text: %.*s\n", static_cast<int>(utf8.size()), utf8.data());
    std::abort();
}

}  // namespace

std::string gbk_from_utf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int in_size = static_cast<int>(utf8.size());
    std::wstring wide(utf8.size(), L'\0');
    const int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_size, wide.data(),
                                              static_cast<int>(wide.size()));
    if (wide_size == 0) not_gbk(utf8);
    // GBK never takes more bytes than UTF-8 for the same text.
    std::string gbk(utf8.size(), '\0');
    BOOL lossy = FALSE;
    const int gbk_size = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, gbk.data(),
                                             static_cast<int>(gbk.size()), nullptr, &lossy);
    if (gbk_size == 0 || lossy) not_gbk(utf8);
    gbk.resize(static_cast<std::size_t>(gbk_size));
    return gbk;
}

// Character by character, so that a lone first byte at the end and a byte
// that starts no character go as they go on Linux.
std::string utf8_from_gbk(std::string_view gbk) {
    std::wstring wide;
    for (std::size_t i = 0; i < gbk.size();) {
        const std::size_t length = IsDBCSLeadByteEx(kGbk, static_cast<BYTE>(gbk[i])) ? 2 : 1;
        if (i + length > gbk.size()) break;
        wchar_t character = 0;
        const bool whole = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data() + i, static_cast<int>(length),
                                               &character, 1) == 1;
        if (whole) wide += character;
        i += whole ? length : 1;
    }
    if (wide.empty()) return {};
    const int wide_size = static_cast<int>(wide.size());
    std::string utf8(wide.size() * 3, '\0');
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    return utf8;
}

}  // namespace gui
