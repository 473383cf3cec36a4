#include "gui/gbk_decode.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace gui {

namespace {

// Opening a converter looks up and loads glibc's GBK module, dearer than
// decoding a caption: the marquee decodes one every 150 ms, so each thread
// opens one converter and keeps it.
class GbkConverter {
public:
    GbkConverter() : converter_(iconv_open("UTF-8", "GBK")) {}
    ~GbkConverter() {
        if (usable()) iconv_close(converter_);
    }
    GbkConverter(const GbkConverter&) = delete;
    GbkConverter& operator=(const GbkConverter&) = delete;

    bool usable() const { return converter_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return converter_; }

private:
    iconv_t converter_;
};

}  // namespace

QString text_from_gbk(std::string_view gbk) {
    thread_local const GbkConverter converter;
    if (!converter.usable()) return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    // A GBK character of one byte takes one in UTF-8, one of two bytes three.
    std::string utf8(gbk.size() * 2, '\0');
    char* in = const_cast<char*>(gbk.data());
    std::size_t in_left = gbk.size();
    char* out = utf8.data();
    std::size_t out_left = utf8.size();
    while (in_left > 0) {
        if (iconv(converter.get(), &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1)) break;
        if (errno != EILSEQ) break;  // EINVAL: a lone first byte at the end
        ++in;
        --in_left;
    }
    utf8.resize(utf8.size() - out_left);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace gui
