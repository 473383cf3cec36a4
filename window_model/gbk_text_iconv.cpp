// GBK on Linux: through glibc's iconv.
#include "window_model/gbk_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace gui {

namespace {

// Opening a converter looks up and loads glibc's GBK module, dearer than
// converting a caption: the marquee converts one every 150 ms, the clock one
// every second, so each thread opens one converter each way and keeps it.
class Converter {
public:
    Converter(const char* to, const char* from) : converter_(iconv_open(to, from)) {
        if (converter_ == reinterpret_cast<iconv_t>(-1)) {
            std::perror("iconv_open GBK");
            std::abort();
        }
    }
    ~Converter() { iconv_close(converter_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in` into `out` (resized to what it holds): false when some of
    // it would not convert. A byte that starts no character of the source
    // encoding is skipped; a character cut off at the end is left out.
    bool convert(std::string_view in, std::string& out) const {
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        char* in_next = const_cast<char*>(in.data());
        std::size_t in_left = in.size();
        char* out_next = out.data();
        std::size_t out_left = out.size();
        bool whole = true;
        while (in_left > 0) {
            if (iconv(converter_, &in_next, &in_left, &out_next, &out_left) != static_cast<std::size_t>(-1)) break;
            whole = false;
            if (errno != EILSEQ) break;  // EINVAL: a lone first byte at the end
            ++in_next;
            --in_left;
        }
        out.resize(out.size() - out_left);
        return whole;
    }

private:
    iconv_t converter_;
};

}  // namespace

std::string gbk_from_utf8(std::string_view utf8) {
    thread_local const Converter to_gbk("GBK", "UTF-8");
    std::string gbk(utf8.size(), '\0');  // GBK never takes more bytes than UTF-8 for the same text
    if (!to_gbk.convert(utf8, gbk)) {
        std::fprintf(stderr, "gbk_from_utf8: not GBK text: %.*s\n", static_cast<int>(utf8.size()), utf8.data());
        std::abort();
    }
    return gbk;
}

std::string utf8_from_gbk(std::string_view gbk) {
    thread_local const Converter from_gbk("UTF-8", "GBK");
    std::string utf8(gbk.size() * 2, '\0');  // a GBK character of one byte takes one in UTF-8, of two three
    from_gbk.convert(gbk, utf8);
    return utf8;
}

}  // namespace gui
