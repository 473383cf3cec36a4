/*
 * Passes the handlers' setting changes on to the open window. Each setter matches the window
 * identifier through addressed(), then looks up the label or timer; a miss at either step changes
 * nothing. The window is held by a plain pointer that owns nothing, so forget_window() must be
 * called before the window is destroyed.
 */
#include "gui/shared/window_settings.h"

#include "gui/runtime.h"

namespace gui {

namespace {

const shared::OpenWindow* g_open_window = nullptr;  // the GUI thread's alone

// The open window if it is `window`.
const shared::OpenWindow* addressed(std::uint32_t window) {
    return g_open_window != nullptr && g_open_window->id() == window ? g_open_window : nullptr;
}

}  // namespace

void shared::set_open_window(const OpenWindow* window) { g_open_window = window; }

void shared::forget_window(const OpenWindow* window) {
    // Forgetting a window that is no longer the current one leaves the pointer alone, so a newer
    // window keeps receiving its settings.
    if (g_open_window == window) g_open_window = nullptr;
}

void set_caption(std::uint32_t window, std::uint32_t control, std::string_view gbk_text) {
    if (const auto* open = addressed(window))
        if (auto* label = open->label(control)) label->set_caption(gbk_text);
}

void set_text_colour(std::uint32_t window, std::uint32_t control, Colour colour) {
    if (const auto* open = addressed(window))
        if (auto* label = open->label(control)) label->set_text_colour(colour);
}

void set_alignment(std::uint32_t window, std::uint32_t control, Align align) {
    if (const auto* open = addressed(window))
        if (auto* label = open->label(control)) label->set_alignment(align);
}

void set_period(std::uint32_t window, std::uint32_t control, int period_ms) {
    if (const auto* open = addressed(window))
        if (auto* timer = open->timer(control)) timer->set_period(period_ms);
}

}  // namespace gui
