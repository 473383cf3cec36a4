// How both runtimes (Qt on Linux, Win32 on Windows) draw push buttons and
// group boxes, as plain numbers, so the look cannot drift apart between
// them: colour scheme 2 of the XP-like look, and where the dotted focus
// rectangle lies in either look.
#pragma once

#include "window_model/window_types.h"

namespace gui::shared {

// In the classic and the XP-like look alike: the focused push button's
// dotted focus rectangle, this far inside its edge.
inline constexpr int kFocusInset = 3;

namespace xp_scheme {

inline constexpr Colour kButtonOutline = rgb(55, 98, 6);
inline constexpr Colour kButtonOutlineDisabled = rgb(201, 199, 186);
inline constexpr Colour kFaceTop = rgb(255, 255, 255), kFaceBottom = rgb(236, 235, 230);
inline constexpr Colour kPressedTop = rgb(226, 226, 218), kPressedBottom = rgb(242, 241, 238);
inline constexpr Colour kFaceDisabled = rgb(245, 244, 234);
inline constexpr Colour kHoverEdge = rgb(248, 179, 48);   // orange rim while the pointer is over it
inline constexpr Colour kFocusEdge = rgb(194, 209, 143);  // olive rim when focused or default
inline constexpr Colour kGroupFrame = rgb(208, 208, 191);
inline constexpr int kCorner = 3;  // radius of the softened corners, in pixels

}  // namespace xp_scheme

}  // namespace gui::shared
