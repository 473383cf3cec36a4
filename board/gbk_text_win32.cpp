// GBK from UTF-8 on Windows, through UTF-16 and code page 936 (GBK), which
// Windows converts whatever the system's own code page is.
#include "board/gbk_text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace board {

namespace {

[[noreturn]] void not_gbk(std::string_view utf8) {
    std::fprintf(stderr, "gbk_from_utf8: not GBK text: %.*s\n", static_cast<int>(utf8.size()), utf8.data());
    std::abort();
}

}  // namespace

std::string gbk_from_utf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    constexpr UINT kGbk = 936;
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

}  // namespace board
