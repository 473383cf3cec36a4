#include "gui/gbk_decode.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace gui {

QString text_from_gbk(std::string_view gbk) {
    iconv_t converter = iconv_open("UTF-8", "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
    // A GBK character of one byte takes one in UTF-8, one of two bytes three.
    std::string utf8(gbk.size() * 2, '\0');
    char* in = const_cast<char*>(gbk.data());
    std::size_t in_left = gbk.size();
    char* out = utf8.data();
    std::size_t out_left = utf8.size();
    while (in_left > 0) {
        if (iconv(converter, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1)) break;
        if (errno != EILSEQ) break;  // EINVAL: a lone first byte at the end
        ++in;
        --in_left;
    }
    iconv_close(converter);
    utf8.resize(utf8.size() - out_left);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace gui
