// GBK, the board's text type (code page 936): every text the runtime's
// operations take (gui/runtime.h) and every caption of a window description
// is GBK bytes. Here both ways between it and UTF-8: the board and the
// program make their texts from UTF-8 source text, and a runtime that draws
// with Unicode (Qt) reads them back. It lives below both, beside the
// window's types: the board makes texts, and the runtimes read them. Glibc's
// iconv on Linux, the system's code page 936 on Windows.
#pragma once

#include <string>
#include <string_view>

namespace gui {

// The GBK bytes of `utf8`. Every text of the board is written in GBK's
// repertoire, so a character GBK lacks is a mistake in the source: it aborts.
std::string gbk_from_utf8(std::string_view utf8);

// The text of `gbk` as UTF-8, for drawing. A text that ends inside a
// two-byte character (the marquee cuts by bytes) loses that lone byte; a
// byte that starts no GBK character is skipped.
std::string utf8_from_gbk(std::string_view gbk);

}  // namespace gui
