// The play handlers: one for each clip button of the main window, built from
// the clip table. A handler takes no arguments and returns nothing; the
// window binds a button's click to play_handler(its button number).
#pragma once

#include "clips/clip_table.h"
#include "player/commands.h"

#include <algorithm>
#include <array>

namespace clips {

using PlayHandler = void (*)();

// Button numbers run from 按钮1 to 按钮89; 87 of them play a clip.
inline constexpr int kHighestButton = 89;
inline constexpr int kClipButtonCount = 87;

// The clip buttons in number order, each with its caption: the clip table
// read by button rather than by clip.
inline constexpr std::array<ClipButton, kClipButtonCount> kClipButtonsByNumber = [] {
    std::array<ClipButton, kClipButtonCount> by_number{};
    std::size_t n = 0;
    for (const ClipRow& row : kClipTable)
        for (const ClipButton& b : row.buttons)
            if (b.button != 0) by_number[n++] = b;
    std::ranges::sort(by_number, {}, &ClipButton::button);
    return by_number;
}();

// The handler of 按钮<button>: it hands the button's clip block, in place,
// to the play command, once, without the loop flag, and ignores the result.
// nullptr for a button that plays no clip (按钮7 stops, 按钮9 shows About)
// and for numbers outside the grid.
PlayHandler play_handler(int button);

// A request from outside the window for 按钮<button> (the remote control's):
// the same clip block to the bounded play command, the voice holding
// `place`, and what came of it. nullptr where play_handler() gives nullptr.
using RequestHandler = player::Outcome (*)(player::VoicePlace place);
RequestHandler request_handler(int button);

}  // namespace clips
