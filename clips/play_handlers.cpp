#include "clips/play_handlers.h"

#include "clips/clip_bank.h"
#include "player/commands.h"

#include <array>
#include <utility>

namespace clips {

namespace {

// The handler of every button of clip `Clip`: the block itself goes to the
// player, which copies what it plays. The result does not matter to a click.
template <int Clip>
void play_clip() {
    player::play(player::ByteSet{clip(Clip)});
}

template <std::size_t... I>
constexpr std::array<PlayHandler, kClipCount> make_clip_handlers(std::index_sequence<I...>) {
    return {&play_clip<static_cast<int>(I) + 1>...};
}
constexpr auto kClipHandlers = make_clip_handlers(std::make_index_sequence<kClipCount>{});

// Indexed by button number; a clip with two buttons gives both its handler.
constexpr std::array<PlayHandler, kHighestButton + 1> kHandlerOfButton = [] {
    std::array<PlayHandler, kHighestButton + 1> by_button{};
    for (const ClipRow& row : kClipTable) {
        for (const ClipButton& b : row.buttons) {
            if (b.button == 0) continue;
            by_button[static_cast<std::size_t>(b.button)] = kClipHandlers[static_cast<std::size_t>(row.clip - 1)];
        }
    }
    return by_button;
}();

}  // namespace

PlayHandler play_handler(int button) {
    if (button < 1 || button > kHighestButton) return nullptr;
    return kHandlerOfButton[static_cast<std::size_t>(button)];
}

}  // namespace clips
