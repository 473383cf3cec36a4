#include "app/marquee.h"

#include <algorithm>

namespace app {

std::string left_part(std::string_view text, std::int32_t n) {
    if (n <= 0) return {};
    return std::string(text.substr(0, std::min(static_cast<std::size_t>(n), text.size())));
}

MarqueeTick marquee_tick(std::string_view advert_line, std::int32_t count) {
    ++count;
    MarqueeTick tick{left_part(advert_line, count), count};
    // Compared in double precision, as the board always has; for whole
    // numbers the same as count > length + 1.
    const double length = static_cast<double>(advert_line.size());
    if (static_cast<double>(count) - (length + 1) > 1e-7) tick.count = 0;
    return tick;
}

}  // namespace app
