// GBK, the board's text encoding, made from UTF-8 source text.
#pragma once

#include <string>
#include <string_view>

namespace board {

// The GBK bytes of `utf8`. Every text of the board is written in GBK's
// repertoire, so a character GBK lacks is a mistake in the source: it aborts.
std::string gbk_from_utf8(std::string_view utf8);

}  // namespace board
