/*
 * Converts text with an iconv descriptor opened and closed within each call; if opening or
 * converting fails, it prints the cause to standard error and aborts.
 */
#include "board/gbk_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace board {

std::string gbk_from_utf8(std::string_view utf8) {
    iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open GBK");
        std::abort();
    }
    // GBK never takes more bytes than UTF-8 for the same text.
    std::string gbk(utf8.size(), '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* out = gbk.data();
    std::size_t out_left = gbk.size();
    if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
        std::fprintf(stderr, "gbk_from_utf8: not GBK text: %.*s\n", static_cast<int>(utf8.size()), utf8.data());
        std::abort();
    }
    iconv_close(converter);
    // iconv lowers out_left by each byte it writes, so the difference is the GBK length: two
    // Chinese characters of 6 UTF-8 bytes leave 2 and keep 4.
    gbk.resize(gbk.size() - out_left);
    return gbk;
}

}  // namespace board
