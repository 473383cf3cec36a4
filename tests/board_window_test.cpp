// The main window's description on its own, without a GUI: the control list
// in creation order, unique identifiers, the clip buttons' places and clips,
// the keyboard's Tab order and arrow grid, and the texts in GBK.
#include "board/window_description.h"
#include "clips/clip_bank.h"
#include "clips/play_handlers.h"
#include "window_model/gbk_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

// No handlers are passed here, so the clip buttons come bound to clips::play_handler, which the
// grid test below counts on.
gui::WindowDescription describe() { return board::window_description({}); }

// The result refers into the window's own list, so the window must be a named object that outlives
// it. A missing name throws and so fails the test, instead of handing back a control to compare by
// accident.
const gui::Control& find(const gui::WindowDescription& window, const std::string& name) {
    for (const gui::Control& control : window.controls)
        if (control.name == name) return control;
    throw std::runtime_error("no control " + name);
}

std::string button(int n) { return "按钮" + std::to_string(n); }

// The order carries meaning beyond creation: where two controls overlap, the first listed lies on
// top, and the arrow grid test depends on it. The numbers run downwards with 9, 8 and 7 taken out
// of the run, 99 controls in all.
TEST(BoardWindow, ControlsComeInTheListOrder) {
    std::vector<std::string> expected = {"时钟2", "按钮9", "标签3"};
    for (int n = 89; n >= 45; --n) expected.push_back(button(n));
    for (const char* name : {"时钟1", "超级链接框4", "超级链接框3", "超级链接框2"}) expected.push_back(name);
    for (int n = 44; n >= 10; --n) expected.push_back(button(n));
    for (const char* name : {"按钮8", "标签2", "超级链接框1", "按钮7"}) expected.push_back(name);
    for (int n = 6; n >= 1; --n) expected.push_back(button(n));
    expected.push_back("分组框1");
    expected.push_back("标签1");

    std::vector<std::string> names;
    std::set<std::uint32_t> ids;
    // Since controls is a data member, the loop's range reference keeps the whole temporary
    // description alive. An accessor function returning a reference would not do that before
    // C++23.
    for (const gui::Control& control : describe().controls) {
        names.push_back(control.name);
        ids.insert(control.id);
    }
    EXPECT_EQ(names, expected);
    // The set drops repeats, so two controls sharing an identifier would leave it smaller than the
    // list.
    EXPECT_EQ(ids.size(), expected.size()) << "identifiers are unique";
    // A control's parent may be the window or another control, so their identifiers must not
    // collide.
    EXPECT_FALSE(ids.contains(board::kMainWindow));
}

TEST(BoardWindow, WindowSettings) {
    const gui::WindowDescription window = describe();
    EXPECT_EQ(window.id, 0x52010001u);
    // The title is compared as GBK bytes; the UTF-8 literal itself would not match.
    EXPECT_EQ(window.title, gui::gbk_from_utf8("Vemmora音频简易音效助手 V1.2"));
    EXPECT_EQ(window.outer_width, 579);
    EXPECT_EQ(window.outer_height, 520);
}

// Clip buttons: children of 分组框1 in the grid, 64 × 24, default font, each
// bound to the play handler of its clip, caption in GBK from the clip table.
TEST(BoardWindow, ClipButtonsSitInTheGridWithTheirClips) {
    const gui::WindowDescription window = describe();
    const std::uint32_t group = find(window, "分组框1").id;
    std::set<std::pair<int, int>> cells;
    int clip_buttons = 0;
    for (const clips::ClipRow& clip : clips::kClipTable)
        for (const clips::ClipButton& b : clip.buttons) {
            // Button 0 marks an unused slot in a clip's row. It is skipped before the count, so
            // only real buttons are held against kClipButtonCount.
            if (b.button == 0) continue;
            const gui::Control& control = find(window, button(b.button));
            SCOPED_TRACE(control.name);
            ++clip_buttons;
            EXPECT_EQ(control.kind, gui::Kind::Button);
            EXPECT_EQ(control.parent, group);
            // Positions are relative to the group box, whose first row starts 16 down: a top of
            // 160 is row (160 - 16) / 24 = 6.
            EXPECT_EQ(control.left % 64, 0);
            EXPECT_EQ((control.top - 16) % 24, 0);
            EXPECT_EQ(control.width, 64);
            EXPECT_EQ(control.height, 24);
            EXPECT_EQ(control.font.face, nullptr);
            EXPECT_EQ(control.caption, gui::gbk_from_utf8(b.caption));
            EXPECT_EQ(control.handler, clips::play_handler(b.button));
            // Without this, a button that has no play handler would pass the comparison above as
            // null equal to null.
            EXPECT_NE(control.handler, nullptr);
            EXPECT_TRUE(cells.insert({control.left, control.top}).second) << "cell taken twice";
            // Covered by 按钮7: columns 192 to 320 in rows 16 to 160.
            EXPECT_FALSE(control.left >= 192 && control.left <= 320 && control.top <= 160);
        }
    EXPECT_EQ(clip_buttons, clips::kClipButtonCount);
    EXPECT_EQ(find(window, "按钮58").handler, find(window, "按钮59").handler) << "both play clip 3";
    const gui::Control& first = find(window, "按钮1");
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.top, 16);
    EXPECT_EQ(find(window, "按钮1").id, 0x16010009u);
    EXPECT_EQ(find(window, "按钮89").id, 0x16010122u);
}

TEST(BoardWindow, TheCallersHandlersAreBound) {
    auto created = [] {};
    auto stop = [] {};
    auto about = [] {};
    auto clock = [] {};
    auto marquee = [] {};
    // Static, so that clip_button can use it without a capture.
    static auto clip = [] {};
    auto clip_button = [](int button) { return button == 58 ? static_cast<gui::Handler>(clip) : nullptr; };
    const gui::WindowDescription window =
        board::window_description({created, stop, about, clock, marquee, clip_button});
    EXPECT_EQ(find(window, "按钮58").handler, static_cast<gui::Handler>(clip))
        << "clip buttons looked up by the caller";
    // 按钮59 plays the same clip as 按钮58, yet stays null: the lookup goes by button, and a null
    // answer does not fall back to the default play handler.
    EXPECT_EQ(find(window, "按钮59").handler, nullptr);
    EXPECT_EQ(window.created, static_cast<gui::Handler>(created));
    EXPECT_EQ(find(window, "按钮7").handler, static_cast<gui::Handler>(stop));
    EXPECT_EQ(find(window, "按钮9").handler, static_cast<gui::Handler>(about));
    EXPECT_EQ(find(window, "时钟1").handler, static_cast<gui::Handler>(clock));
    EXPECT_EQ(find(window, "时钟2").handler, static_cast<gui::Handler>(marquee));
    EXPECT_EQ(find(window, "时钟1").period_ms, 999);
    EXPECT_EQ(find(window, "时钟2").period_ms, 0);
    for (const char* silent : {"标签1", "标签2", "标签3", "分组框1", "超级链接框1"})
        EXPECT_EQ(find(window, silent).handler, nullptr) << silent;
}

// Where a control lies in the window's client area.
std::pair<int, int> left_top_in_window(const gui::WindowDescription& window, const gui::Control& control) {
    int left = control.left, top = control.top;
    // Each position is relative to the parent, so the offsets add up on the way to the window: 按钮1
    // at (0, 16) in the group box lies at the group's left and its top + 16. Every parent on the
    // way must itself be in the list, and the chain must end at the window.
    for (std::uint32_t parent = control.parent; parent != window.id;) {
        const auto p = std::find_if(window.controls.begin(), window.controls.end(),
                                    [&](const gui::Control& c) { return c.id == parent; });
        left += p->left;
        top += p->top;
        parent = p->parent;
    }
    return {left, top};
}

// Tab visits every control that takes the focus, in reading order: line by
// line, left to right, where a line is a row of the clip grid (a control
// whose top edge lies in that row, such as 按钮7, belongs to it) and, below
// the grid, the controls' tops.
TEST(BoardWindow, TabOrderIsReadingOrder) {
    const gui::WindowDescription window = describe();
    const gui::Control& group = find(window, "分组框1");
    std::vector<std::tuple<int, int, std::string>> reading;
    for (const gui::Control& control : window.controls) {
        if (control.kind != gui::Kind::Button && control.kind != gui::Kind::HyperLinker) continue;
        const auto [left, top] = left_top_in_window(window, control);
        const bool in_grid = top >= group.top + 16 && top < group.top + 16 + 12 * 24;
        // Grid rows give 0 to 11, rounding down: a top 30 below the group's is (30 - 16) / 24 = 0,
        // still the first row. Adding 1000 puts the controls outside the grid after all its rows.
        const int line = in_grid ? (top - group.top - 16) / 24 : 1000 + top;
        reading.emplace_back(line, left, control.name);
    }
    // Tuples sort by line, then by left edge; the name only breaks a tie.
    std::sort(reading.begin(), reading.end());
    std::vector<std::string> expected, tab_order;
    for (const auto& [line, left, name] : reading) expected.push_back(name);
    // An identifier that matches no control adds no name, so a stray entry in the Tab order shows
    // up as a shorter list.
    for (std::uint32_t id : window.tab_order)
        for (const gui::Control& control : window.controls)
            if (control.id == id) tab_order.push_back(control.name);
    EXPECT_EQ(tab_order, expected);
    // The slices below reach 8 from the front and 5 from the back, which is undefined on a shorter
    // list.
    ASSERT_GE(tab_order.size(), 8u);
    // Spelled out by name, so a mistake in the computed reading order can't hide one in the
    // window. The numbers don't follow the places: 按钮5 comes before 按钮4.
    EXPECT_EQ(std::vector<std::string>(tab_order.begin(), tab_order.begin() + 8),
              (std::vector<std::string>{"按钮1", "按钮2", "按钮3", "按钮7", "按钮5", "按钮4", "按钮6", "按钮8"}));
    EXPECT_EQ(std::vector<std::string>(tab_order.end() - 5, tab_order.end()),
              (std::vector<std::string>{"超级链接框1", "超级链接框2", "超级链接框3", "超级链接框4", "按钮9"}));
    EXPECT_EQ(window.first_focus, find(window, "按钮7").id) << "停止播放 first";
}

// The arrow keys' grid: nine columns of twelve rows, each cell holding the
// button that covers its centre (按钮7 in the block it covers).
TEST(BoardWindow, ArrowGridIsTheButtonGrid) {
    const gui::WindowDescription window = describe();
    const gui::Control& group = find(window, "分组框1");
    ASSERT_EQ(window.arrow_grid.columns, 9);
    // Asserted before the loops index the cells; the last index is 11 * 9 + 8 = 107.
    ASSERT_EQ(window.arrow_grid.cells.size(), 9u * 12u);
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 9; ++column) {
            // The centre of the cell: row 2, column 3 gives the group's left + 224 and its top +
            // 76.
            const int x = group.left + column * 64 + 32, y = group.top + 16 + row * 24 + 12;
            std::string covering;
            for (const gui::Control& control : window.controls) {
                if (control.kind != gui::Kind::Button) continue;
                const auto [left, top] = left_top_in_window(window, control);
                // Right and bottom edges are excluded, so neighbouring buttons never both claim a
                // point.
                if (x >= left && x < left + control.width && y >= top && y < top + control.height && covering.empty())
                    covering = control.name;  // the first listed lies on top
            }
            const std::uint32_t id = window.arrow_grid.cells[static_cast<std::size_t>(row * 9 + column)];
            // A cell that no button covers leaves the name empty, and find then throws.
            EXPECT_EQ(id, find(window, covering).id) << "row " << row << ", column " << column << ": " << covering;
        }
}

TEST(BoardWindow, HyperlinkBoxesOpenTheShopOrTheMessenger) {
    const gui::WindowDescription window = describe();
    const std::string shop = find(window, "超级链接框1").address;
    // Checked first, since the comparisons below would also hold if all the addresses were empty.
    EXPECT_FALSE(shop.empty());
    EXPECT_EQ(find(window, "超级链接框2").address, shop);
    EXPECT_EQ(find(window, "超级链接框3").address, shop);
    EXPECT_NE(find(window, "超级链接框4").address, shop);
    EXPECT_FALSE(find(window, "超级链接框4").address.empty());
}

TEST(BoardWindow, GbkTextsCountBytes) {
    // GBK takes two bytes for a Han character where UTF-8 takes three, so this text is 7 + 2 = 9
    // bytes.
    EXPECT_EQ(gui::gbk_from_utf8("Vemmora音"), "Vemmora\xd2\xf4");
    EXPECT_EQ(gui::gbk_from_utf8("【】"), "\xa1\xbe\xa1\xbf");
    // 23 Han characters make 46 bytes, and 9 letters and 5 spaces, the trailing one included, make
    // 14.
    EXPECT_EQ(gui::gbk_from_utf8("Vemmora音频工作室 调试声卡 安装驱动 搭载各种机架宿主 请加QQ ").size(), 60u);
}

}  // namespace
