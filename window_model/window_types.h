// The window's types: what a window description is made of, and what the GUI
// runtime builds a window from. Plain data, free of Qt, so the board
// describes its window without knowing how it is drawn.
//
// Texts shown on screen (title, captions) are GBK byte strings, the board's
// own text type; the runtime decodes them only to draw them. Names and font
// faces are UTF-8: they are looked up, never shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gui {

enum class Kind { GroupBox, Label, Button, HyperLinker, Timer };

// Horizontal alignment of a label's caption, as the board's handlers number it.
enum class Align : int { Left = 0, Centre = 1, Right = 2 };

// A colour as one number: red + 256 × green + 65536 × blue.
using Colour = std::uint32_t;
constexpr Colour rgb(int red, int green, int blue) {
    return static_cast<Colour>((red & 0xff) | (green & 0xff) << 8 | (blue & 0xff) << 16);
}
constexpr int red_of(Colour c) { return static_cast<int>(c & 0xff); }
constexpr int green_of(Colour c) { return static_cast<int>(c >> 8 & 0xff); }
constexpr int blue_of(Colour c) { return static_cast<int>(c >> 16 & 0xff); }

// A handler takes nothing and returns nothing; it runs on the GUI thread.
using Handler = void (*)();

// A Windows face name and the height of the characters in pixels. No face
// stands for the system's default GUI font. Weight is always normal.
struct Font {
    const char* face = nullptr;
    int pixel_height = 0;
};

// One control. Every background is the system's button face, so it is not a
// setting here.
struct Control {
    Kind kind = Kind::Label;
    std::string name;  // UTF-8
    std::uint32_t id = 0;
    std::uint32_t parent = 0;                      // a control's id, or the window's id
    int left = 0, top = 0, width = 0, height = 0;  // in the parent's client area
    std::string caption;                           // GBK
    Font font{};
    Colour text_colour = 0;     // labels; hyperlink boxes: the normal colour
    Colour visited_colour = 0;  // hyperlink boxes
    Colour over_colour = 0;     // hyperlink boxes, while the pointer is over them
    Align align = Align::Left;  // labels
    int period_ms = 0;          // timers; 0: stopped
    std::string address;        // hyperlink boxes; empty: opens nothing
    Handler handler = nullptr;  // buttons: click; timers: tick
    // Clip buttons whose sound the user may choose: N of 按钮N (the number
    // the window's OwnSoundHandlers are called with); 0 for every other.
    int own_sound_button = 0;
};

// What a clip button's menu (right-click, Shift+F10, the Menu key), its
// file dialog and a file dropped on it call, with N of 按钮N, on the GUI
// thread. Left unset, no button has a menu.
struct OwnSoundHandlers {
    bool (*has_own_sound)(int button) = nullptr;
    // `file`: the file's name as the system spells it (bytes, not always UTF-8).
    void (*choose)(int button, const std::string& file) = nullptr;
    void (*restore)(int button) = nullptr;
};

// The arrow keys' map of the window: its cells row by row, each holding the
// identifier of the control there; a control that spans several cells
// stands in each of them, 0 marks an empty cell.
struct ArrowGrid {
    int columns = 0;
    std::vector<std::uint32_t> cells;
};

struct WindowDescription {
    std::uint32_t id = 0;
    std::string title;                      // GBK
    int outer_width = 0, outer_height = 0;  // frame and caption bar included
    Handler created = nullptr;              // once, after every control exists
    std::vector<Control> controls;          // creation order; among siblings, first is on top
    // The keyboard, kept apart from creation and stacking: the controls Tab
    // visits in order (Shift+Tab backwards, both wrapping round), the grid
    // the arrow keys move across, and the control that has the focus first.
    std::vector<std::uint32_t> tab_order;
    ArrowGrid arrow_grid;
    std::uint32_t first_focus = 0;
    OwnSoundHandlers own_sound;
};

}  // namespace gui
