#include "app/handlers.h"

#include "app/advert_line.h"
#include "app/clock_text.h"
#include "app/marquee.h"
#include "app/own_sound_buttons.h"
#include "app/random_integers.h"
#include "clips/play_handlers.h"
#include "window_model/gbk_text.h"
#include "gui/runtime.h"
#include "player/commands.h"

namespace app {

const std::string* g_advert_line = nullptr;
std::int32_t g_marquee_count = 0;
std::optional<std::string> g_shown_part;

namespace {

// The two message boxes, title and text (UTF-8 here, GBK on screen).
struct BoxText {
    const char* title;
    const char* text;
};
constexpr BoxText kWelcomeBox{"提示", "欢迎您使用【Vemmora音频音效助手】请单击确定按钮"};
constexpr BoxText kAboutBox{"关于软件", "Vemmora音频音效助手V1.2【待更新...】"};

void show_box(const BoxText& box) { gui::message_box(gui::gbk_from_utf8(box.title), gui::gbk_from_utf8(box.text)); }

}  // namespace

void on_created() {
    // Everything the nested ticks rely on is set before the box opens.
    gui::set_alignment(board::kMainWindow, board::kAdvertLabel, gui::Align::Right);
    g_advert_line = &built_in_advert_line();
    gui::set_period(board::kMainWindow, board::kMarqueeTimer, 150);
    g_marquee_count = 0;
    gui::use_visual_style(2);
    show_box(kWelcomeBox);
}

void on_clock() { gui::set_caption(board::kMainWindow, board::kClockLabel, clock_text(gui::local_time())); }

void on_marquee() {
    // Three draws in this order; the order is what makes the colours repeat.
    const int red = app::random_integer(0, 255);
    const int green = app::random_integer(0, 255);
    const int blue = app::random_integer(0, 255);
    gui::set_text_colour(board::kMainWindow, board::kAdvertLabel, gui::rgb(red, green, blue));
    MarqueeTick tick =
        marquee_tick(g_advert_line ? std::string_view(*g_advert_line) : std::string_view(), g_marquee_count);
    g_shown_part = std::move(tick.shown);
    gui::set_caption(board::kMainWindow, board::kAdvertLabel, *g_shown_part);
    g_marquee_count = tick.count;
}

void on_stop() { player::stop(); }

void on_about() { show_box(kAboutBox); }

void exit_clean_up() {
    // The advert line is built-in data: unsetting it leaves the data alone.
    g_advert_line = nullptr;
    g_shown_part.reset();
}

board::Handlers handlers() {
    return {
        .created = on_created,
        .stop = on_stop,
        .about = on_about,
        .clock = on_clock,
        .marquee = on_marquee,
        .clip_button = clip_button_handler,
        .own_sound = own_sound_handlers(),
    };
}

std::vector<gui::RemoteButton> remote_buttons() {
    std::vector<gui::RemoteButton> buttons;
    for (const clips::ClipButton& b : clips::kClipButtonsByNumber)
        buttons.push_back({b.button, button_caption(b.button), clip_button_request(b.button)});
    return buttons;
}

}  // namespace app
