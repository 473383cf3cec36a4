// One tick of the marquee over the advert line: how many bytes it shows, and
// when a cycle starts over. The colour of each tick comes from the board's
// random integers (app/random_integers.h), so this part is plain
// arithmetic.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// The first min(n, size) bytes of `text`, cut wherever n falls, inside a
// two-byte character too; empty for n <= 0.
std::string left_part(std::string_view text, std::int32_t n);

struct MarqueeTick {
    std::string shown;   // the advert label's caption for this tick
    std::int32_t count;  // the marquee count after the tick
};

// The tick after marquee count `count`: one byte more of `advert_line`
// (unset counts as empty); once the count has passed the line's length + 1
// it goes back to 0 after showing, so a cycle is length + 2 ticks.
MarqueeTick marquee_tick(std::string_view advert_line, std::int32_t count);

}  // namespace app
