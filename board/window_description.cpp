// The main window's description: one table of every control in creation
// order, and the grid that places the clip buttons and guides the keyboard.
//
// Texts are written here, and in the clip table, in UTF-8 so that each has
// exactly one source that reads in any editor; the board's texts are GBK, so
// window_description() converts each once as it builds the description.
#include "board/window_description.h"

#include "clips/clip_table.h"
#include "window_model/gbk_text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace board {

namespace {

using gui::Align;
using gui::Font;
using gui::gbk_from_utf8;
using gui::Kind;
using gui::rgb;

constexpr std::uint32_t kGroupBox = 0x16010002;  // 分组框1, parent of the clip buttons

constexpr Font kHei29{"黑体", 29};
constexpr gui::Colour kLinkGrey = rgb(192, 192, 192);  // hyperlink boxes: normal and visited alike

// Settings kept out of the code; CMake's cache sets them (cmake/settings.cmake).
constexpr const char* kShopAddress = SFX_SHOP_ADDRESS;
constexpr const char* kMessengerAddress = SFX_MESSENGER_ADDRESS;

enum class Event { None, PlayClip, Stop, About, Clock, Marquee };

// One control as the table gives it, or a run of clip buttons. A clip button
// gives only its number: the rest follows from the grid, the identifiers and
// the clip table.
struct Row {
    Kind kind = Kind::Button;
    const char* name = nullptr;
    std::uint32_t id = 0;
    std::uint32_t parent = kMainWindow;
    int left = 0, top = 0, width = 0, height = 0;
    const char* caption = "";  // UTF-8
    Font font{};
    gui::Colour text_colour = 0, visited_colour = 0, over_colour = 0;
    Align align = Align::Left;
    int period_ms = 0;
    const char* address = "";
    Event event = Event::None;
    int button = 0, last_button = 0;  // clip buttons: 按钮<button> down to 按钮<last_button>
};

// 按钮<first>, 按钮<first − 1>, … down to 按钮<last>, each number once.
constexpr Row clip_buttons(int first, int last) {
    return Row{.event = Event::PlayClip, .button = first, .last_button = last};
}
constexpr Row clip_button(int button) { return clip_buttons(button, button); }

constexpr Row hyperlink(const char* name, std::uint32_t id, int left, const char* caption, gui::Colour over,
                        const char* address) {
    return Row{.kind = Kind::HyperLinker,
               .name = name,
               .id = id,
               .left = left,
               .top = 304,
               .width = 128,
               .height = 40,
               .caption = caption,
               .font = kHei29,
               .text_colour = kLinkGrey,
               .visited_colour = kLinkGrey,
               .over_colour = over,
               .align = Align::Centre,
               .address = address};
}

// Every control, in creation order; among controls of one parent the first
// listed lies on top.
constexpr auto kControls = std::to_array<Row>({
    {.kind = Kind::Timer, .name = "时钟2", .id = kMarqueeTimer, .period_ms = 0, .event = Event::Marquee},
    {.name = "按钮9",
     .id = 0x16010028,
     .left = 223,
     .top = 401,
     .width = 128,
     .height = 48,
     .caption = "关于软件",
     .font = kHei29,
     .event = Event::About},
    {.kind = Kind::Label,
     .name = "标签3",
     .id = kClockLabel,
     .left = 104,
     .top = 352,
     .width = 362,
     .height = 48,
     .font = {"楷体", 21},
     .text_colour = rgb(0, 0, 255),
     .align = Align::Centre},
    clip_buttons(89, 45),
    {.kind = Kind::Timer, .name = "时钟1", .id = kClockTimer, .period_ms = 999, .event = Event::Clock},
    hyperlink("超级链接框4", 0x160100b7, 448, "与我联系", rgb(128, 224, 0), kMessengerAddress),
    hyperlink("超级链接框3", 0x160100b6, 312, "搭载机架", rgb(255, 0, 255), kShopAddress),
    hyperlink("超级链接框2", 0x160100b5, 136, "驱动安装", rgb(128, 160, 128), kShopAddress),
    clip_buttons(44, 10),
    clip_button(8),
    {.kind = Kind::Label,
     .name = "标签2",
     .id = kAdvertLabel,
     .left = 176,
     .top = 456,
     .width = 224,
     .height = 40,
     .font = {"楷体", 20},
     .text_colour = rgb(255, 0, 0),
     .align = Align::Centre},
    hyperlink("超级链接框1", 0x1601002d, -4, "声卡调试", rgb(255, 0, 0), kShopAddress),
    {.name = "按钮7",
     .id = 0x16010026,
     .left = 191,
     .top = 24,
     .width = 192,
     .height = 160,
     .caption = "停止播放",
     .font = kHei29,
     .event = Event::Stop},
    clip_buttons(6, 1),
    {.kind = Kind::GroupBox,
     .name = "分组框1",
     .id = kGroupBox,
     .left = -1,
     .top = 0,
     .width = 584,
     .height = 304,
     .caption = "音效列表",
     .font = {"宋体", 16},
     .text_colour = rgb(128, 128, 128)},
    {.kind = Kind::Label,
     .name = "标签1",
     .id = 0x160100f3,
     .left = 0,
     .top = 288,
     .width = 576,
     .height = 208,
     .text_colour = rgb(0, 0, 0),
     .align = Align::Left},
});
constexpr std::size_t kControlCount = [] {
    std::size_t count = 0;
    for (const Row& row : kControls) count += row.event == Event::PlayClip ? row.button - row.last_button + 1 : 1;
    return count;
}();
static_assert(kControlCount == 3 + 45 + 4 + 36 + 3 + 6 + 2);

// The clip buttons' grid inside 分组框1: rows from top 16, columns from left
// 0, each cell 64 × 24. 0 marks the cells 按钮7 covers, a child of the
// window; it stands there for the arrow keys and the reading order.
constexpr int kCellWidth = 64, kCellHeight = 24, kGridTop = 16;
constexpr int kGridRows = 12, kGridColumns = 9;
constexpr int kStopButton = 7;
constexpr int kGrid[kGridRows][kGridColumns] = {
    {1, 2, 3, 0, 0, 0, 5, 4, 6},          {8, 10, 11, 0, 0, 0, 12, 13, 14},     {15, 16, 17, 0, 0, 0, 18, 19, 20},
    {21, 22, 23, 0, 0, 0, 24, 25, 26},    {27, 28, 29, 0, 0, 0, 30, 31, 32},    {33, 34, 35, 0, 0, 0, 36, 37, 38},
    {39, 40, 41, 0, 0, 0, 42, 43, 44},    {45, 46, 47, 75, 76, 77, 48, 49, 50}, {51, 52, 53, 78, 79, 80, 54, 55, 56},
    {57, 58, 59, 81, 82, 83, 60, 61, 62}, {63, 64, 65, 84, 85, 86, 66, 67, 68}, {69, 70, 71, 87, 88, 89, 72, 73, 74},
};

// The control identifier of 按钮N, at index N.
constexpr std::array<std::uint32_t, clips::kHighestButton + 1> kButtonIds = {
    0,          0x16010009, 0x16010019, 0x1601001d, 0x1601001e, 0x1601001f, 0x16010020, 0x16010026, 0x16010031,
    0x16010028, 0x16010032, 0x16010033, 0x16010034, 0x16010035, 0x16010036, 0x16010037, 0x16010038, 0x16010039,
    0x1601003a, 0x1601003b, 0x1601003c, 0x1601003d, 0x1601003e, 0x1601003f, 0x16010040, 0x16010041, 0x16010042,
    0x16010043, 0x16010044, 0x16010045, 0x16010046, 0x16010047, 0x16010048, 0x16010049, 0x1601004a, 0x1601004b,
    0x1601004c, 0x1601004d, 0x1601004e, 0x1601004f, 0x16010050, 0x16010051, 0x16010052, 0x16010053, 0x16010054,
    0x160100f6, 0x160100f7, 0x160100f8, 0x160100f9, 0x160100fa, 0x160100fb, 0x160100fc, 0x160100fd, 0x160100fe,
    0x160100ff, 0x16010100, 0x16010101, 0x16010102, 0x16010103, 0x16010104, 0x16010105, 0x16010106, 0x16010107,
    0x16010108, 0x16010109, 0x1601010a, 0x1601010b, 0x1601010c, 0x1601010d, 0x1601010e, 0x1601010f, 0x16010110,
    0x16010111, 0x16010112, 0x16010113, 0x16010114, 0x16010115, 0x16010116, 0x16010117, 0x16010118, 0x16010119,
    0x1601011a, 0x1601011b, 0x1601011c, 0x1601011d, 0x1601011e, 0x1601011f, 0x16010120, 0x16010121, 0x16010122,
};

// Where 按钮N lies in the group box and what it says, from the grid and the
// clip table. A number missing from either is a mistake in these tables.
void place_clip_button(int button, gui::Control& control) {
    bool placed = false;
    for (int row = 0; row < kGridRows; ++row)
        for (int column = 0; column < kGridColumns; ++column)
            if (kGrid[row][column] == button) {
                control.left = column * kCellWidth;
                control.top = kGridTop + row * kCellHeight;
                placed = true;
            }
    const char* caption = nullptr;
    for (const clips::ClipRow& clip : clips::kClipTable)
        for (const clips::ClipButton& b : clip.buttons)
            if (b.button == button) caption = b.caption;
    if (!placed || caption == nullptr) std::abort();
    control.width = kCellWidth;
    control.height = kCellHeight;
    control.caption = gbk_from_utf8(caption);
}

gui::Handler handler_of(const Row& row, const Handlers& handlers) {
    switch (row.event) {
    case Event::None: return nullptr;
    case Event::PlayClip: return nullptr;  // each clip button's own, in clip_button_control()
    case Event::Stop: return handlers.stop;
    case Event::About: return handlers.about;
    case Event::Clock: return handlers.clock;
    case Event::Marquee: return handlers.marquee;
    }
    return nullptr;
}

// The arrow keys' grid: the clip buttons' grid with 按钮7 in the cells it
// covers.
gui::ArrowGrid arrow_grid() {
    gui::ArrowGrid grid{.columns = kGridColumns, .cells = {}};
    for (const auto& row : kGrid)
        for (int button : row)
            grid.cells.push_back(kButtonIds[static_cast<std::size_t>(button != 0 ? button : kStopButton)]);
    return grid;
}

// Reading order: the grid row by row, left to right (按钮7 where its first
// cell is), then the window's other controls that take the focus, by where
// they stand, top to bottom and left to right: the hyperlink boxes, 按钮9.
std::vector<std::uint32_t> tab_order(const gui::WindowDescription& window) {
    std::vector<std::uint32_t> order;
    for (std::uint32_t id : window.arrow_grid.cells)
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    std::vector<const gui::Control*> below;
    for (const gui::Control& control : window.controls) {
        const bool takes_focus = control.kind == Kind::Button || control.kind == Kind::HyperLinker;
        if (takes_focus && std::find(order.begin(), order.end(), control.id) == order.end()) below.push_back(&control);
    }
    std::ranges::stable_sort(below, {}, [](const gui::Control* c) { return std::pair{c->top, c->left}; });
    for (const gui::Control* control : below) order.push_back(control->id);
    return order;
}

gui::Control control_of(const Row& row, const Handlers& handlers) {
    return gui::Control{
        .kind = row.kind,
        .name = row.name != nullptr ? row.name : "",
        .id = row.id,
        .parent = row.parent,
        .left = row.left,
        .top = row.top,
        .width = row.width,
        .height = row.height,
        .caption = gbk_from_utf8(row.caption),
        .font = row.font,
        .text_colour = row.text_colour,
        .visited_colour = row.visited_colour,
        .over_colour = row.over_colour,
        .align = row.align,
        .period_ms = row.period_ms,
        .address = row.address,
        .handler = handler_of(row, handlers),
    };
}

// 按钮<button>: a child of 分组框1 in its grid cell, in the default GUI font,
// with the handler the caller looks up for it.
gui::Control clip_button_control(int button, const Handlers& handlers) {
    gui::Control control;
    control.kind = Kind::Button;
    control.name = "按钮" + std::to_string(button);
    control.id = kButtonIds[static_cast<std::size_t>(button)];
    control.parent = kGroupBox;
    control.handler = handlers.clip_button(button);
    control.own_sound_button = handlers.own_sound.choose != nullptr ? button : 0;
    place_clip_button(button, control);
    return control;
}

}  // namespace

std::uint32_t button_id(int button) {
    if (button < 1 || static_cast<std::size_t>(button) >= kButtonIds.size()) return 0;
    return kButtonIds[static_cast<std::size_t>(button)];
}

gui::WindowDescription window_description(const Handlers& handlers) {
    gui::WindowDescription window{
        .id = kMainWindow,
        .title = gbk_from_utf8("Vemmora音频简易音效助手 V1.2"),
        .outer_width = 579,
        .outer_height = 520,
        .created = handlers.created,
        .controls = {},
        .tab_order = {},
        .arrow_grid = arrow_grid(),
        // 停止播放 first: the one control whose press is harmless at any time
        // (a Return that closed the welcome box and repeats plays nothing on
        // air), and the one a host wants fastest.
        .first_focus = kButtonIds[kStopButton],
        .own_sound = handlers.own_sound,
    };
    window.controls.reserve(kControlCount);
    for (const Row& row : kControls) {
        if (row.event != Event::PlayClip) {
            window.controls.push_back(control_of(row, handlers));
            continue;
        }
        for (int button = row.button; button >= row.last_button; --button)
            window.controls.push_back(clip_button_control(button, handlers));
    }
    window.tab_order = tab_order(window);
    return window;
}

}  // namespace board
