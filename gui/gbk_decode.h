// Board texts (GBK bytes) as Qt strings, for drawing only.
#pragma once

#include <QString>

#include <string_view>

namespace gui {

// Decodes GBK with glibc's iconv. A text that ends inside a two-byte
// character (the marquee cuts by bytes) draws without that lone byte; a byte
// that starts no GBK character is skipped.
QString text_from_gbk(std::string_view gbk);

}  // namespace gui
