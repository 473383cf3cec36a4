/*
 * Draws push buttons and group frames in one of two looks, reading the single flag g_xp_look at
 * each draw. A push button is built in layers: a face from the function for the current look, then
 * the caption, then the focus rectangle, the last two shared by both looks. Changing the flag
 * repaints nothing by itself, so a button already on screen keeps its old look until its next
 * paint.
 */
#include "gui/win32/button_style.h"

#include "gui/shared/button_look.h"
#include "gui/win32/caption_text.h"
#include "gui/win32/window_class.h"

namespace gui::win32 {

namespace {

namespace xp_scheme = shared::xp_scheme;

// Set and read on the GUI thread only.
bool g_xp_look = false;

constexpr int kCornerEllipse = 2 * xp_scheme::kCorner;  // RoundRect takes the corner's ellipse size

TRIVERTEX vertex(LONG x, LONG y, Colour colour) {
    // TRIVERTEX channels are 16 bits wide, so an 8-bit value moves to the high byte: 255 becomes
    // 65280.
    const auto channel = [](int value) { return static_cast<COLOR16>(value << 8); };
    return {x, y, channel(red_of(colour)), channel(green_of(colour)), channel(blue_of(colour)), 0};
}

void fill_vertical_shade(HDC dc, RECT area, Colour top, Colour bottom) {
    TRIVERTEX corners[2] = {vertex(area.left, area.top, top), vertex(area.right, area.bottom, bottom)};
    // Indexes into corners: the first is the upper left, the second the lower right.
    GRADIENT_RECT rectangle{0, 1};
    GradientFill(dc, corners, 2, &rectangle, 1, GRADIENT_FILL_RECT_V);
}

// An outline of softened corners around `area`, nothing filled.
void draw_rounded_outline(HDC dc, RECT area, Colour colour, int pen_width) {
    HPEN pen = CreatePen(PS_SOLID, pen_width, colour_ref(colour));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, area.left, area.top, area.right, area.bottom, kCornerEllipse, kCornerEllipse);
    SelectObject(dc, old_brush);
    // The pen must be out of the device context before it is deleted, as DeleteObject fails on a
    // selected pen.
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

void draw_xp_face(HDC dc, RECT area, const ButtonState& state) {
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));  // behind the softened corners
    RECT face = area;
    InflateRect(&face, -1, -1);
    if (state.disabled) {
        HBRUSH brush = CreateSolidBrush(colour_ref(xp_scheme::kFaceDisabled));
        FillRect(dc, &face, brush);
        DeleteObject(brush);
    } else if (state.pressed) {
        fill_vertical_shade(dc, face, xp_scheme::kPressedTop, xp_scheme::kPressedBottom);
    } else {
        fill_vertical_shade(dc, face, xp_scheme::kFaceTop, xp_scheme::kFaceBottom);
    }
    draw_rounded_outline(dc, area, state.disabled ? xp_scheme::kButtonOutlineDisabled : xp_scheme::kButtonOutline, 1);
    // Pointer over wins when both flags are set; a pressed or disabled button shows no rim.
    if (!state.disabled && !state.pressed && (state.pointer_over || state.focused)) {
        RECT rim = area;
        InflateRect(&rim, -2, -2);
        draw_rounded_outline(dc, rim, state.pointer_over ? xp_scheme::kHoverEdge : xp_scheme::kFocusEdge, 2);
    }
}

void draw_classic_face(HDC dc, RECT area, const ButtonState& state) {
    RECT face = area;
    // Disabled changes nothing in this face; only the caption's grey colour shows it.
    DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (state.pressed ? DFCS_PUSHED : 0));
}

}  // namespace

void set_xp_look(bool on) { g_xp_look = on; }

bool xp_look() { return g_xp_look; }

void draw_push_button(HDC dc, RECT area, const ButtonState& state, std::string_view gbk_caption, HFONT font) {
    if (g_xp_look)
        draw_xp_face(dc, area, state);
    else
        draw_classic_face(dc, area, state);
    RECT text = area;
    if (state.pressed && !g_xp_look) OffsetRect(&text, 1, 1);  // the classic face sinks in when pressed
    draw_caption(dc, text, gbk_caption, font, GetSysColor(state.disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT),
                 DT_CENTER | DT_VCENTER);
    if (state.has_focus) {
        RECT focus = area;
        InflateRect(&focus, -shared::kFocusInset, -shared::kFocusInset);
        // DrawFocusRect inverts pixels, so it comes after the fresh face: a second call on the
        // same rectangle would erase it.
        DrawFocusRect(dc, &focus);
    }
}

void draw_group_frame(HDC dc, RECT frame) {
    if (g_xp_look) {
        draw_rounded_outline(dc, frame, xp_scheme::kGroupFrame, 1);
    } else {
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);  // the classic etched line
    }
}

}  // namespace gui::win32
