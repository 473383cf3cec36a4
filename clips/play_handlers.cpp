#include "clips/play_handlers.h"

#include "clips/clip_bank.h"
#include "player/commands.h"

#include <array>
#include <type_traits>
#include <utility>

namespace clips {

namespace {

// The handler of every button of clip `Clip`: the block itself goes to the
// player, which copies what it plays. The result does not matter to a click.
template <int Clip>
void play_clip() {
    player::play(player::ByteSet{clip(Clip)});
}

template <int Clip>
player::Outcome request_clip(player::VoicePlace place) {
    return player::play_in_place(player::ByteSet{clip(Clip)}, std::move(place));
}

template <typename Handler, std::size_t... I>
constexpr std::array<Handler, kClipCount> make_clip_handlers(std::index_sequence<I...>) {
    if constexpr (std::is_same_v<Handler, PlayHandler>)
        return {&play_clip<static_cast<int>(I) + 1>...};
    else
        return {&request_clip<static_cast<int>(I) + 1>...};
}

// Indexed by button number; a clip with two buttons gives both its handler.
template <typename Handler>
constexpr std::array<Handler, kHighestButton + 1> kHandlerOfButton = [] {
    constexpr auto of_clip = make_clip_handlers<Handler>(std::make_index_sequence<kClipCount>{});
    std::array<Handler, kHighestButton + 1> by_button{};
    for (const ClipRow& row : kClipTable) {
        for (const ClipButton& b : row.buttons) {
            if (b.button == 0) continue;
            by_button[static_cast<std::size_t>(b.button)] = of_clip[static_cast<std::size_t>(row.clip - 1)];
        }
    }
    return by_button;
}();

template <typename Handler>
Handler handler_of(int button) {
    if (button < 1 || button > kHighestButton) return nullptr;
    return kHandlerOfButton<Handler>[static_cast<std::size_t>(button)];
}

}  // namespace

PlayHandler play_handler(int button) { return handler_of<PlayHandler>(button); }

RequestHandler request_handler(int button) { return handler_of<RequestHandler>(button); }

}  // namespace clips
