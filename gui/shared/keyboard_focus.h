// Where the keyboard moves the focus in a window, whatever toolkit draws it:
// Tab and Shift+Tab along the window's Tab order, the arrow keys across its
// arrow grid (window_model/window_types.h). Plain logic on control
// identifiers, so both runtimes move the focus alike and tests need no window.
#pragma once

#include "window_model/window_types.h"

#include <cstdint>
#include <optional>

namespace gui::shared {

// The control Tab (or Shift+Tab, `backwards`) moves the focus to from
// `focused`: the next (previous) one in `tab_order`, wrapping round at
// either end; from a control outside the order, the first (last) one. 0 for
// an empty order.
std::uint32_t next_in_tab_order(const std::vector<std::uint32_t>& tab_order, std::uint32_t focused, bool backwards);

enum class Arrow { Left, Right, Up, Down };

// The arrow keys over one window's grid. A key steps cell by cell in its
// direction, over cells of the focused control itself and empty ones, to
// the first cell of another control; at the grid's edge the focus stays.
// A control that spans several cells is left the way it was entered: a move
// starts from the cell the last move ended in while that cell holds the
// focused control, so Up into a tall button and Down again comes back to
// where it started; otherwise (the focus came by Tab or a click) from the
// focused control's top left cell.
class ArrowKeys {
public:
    explicit ArrowKeys(ArrowGrid grid) : grid_(std::move(grid)) {}

    // The control `arrow` moves the focus to from `focused`; 0 when the focus
    // stays (at an edge, or `focused` is not in the grid).
    std::uint32_t move(std::uint32_t focused, Arrow arrow);

private:
    struct Cell {
        int row, column;
    };
    std::uint32_t at(Cell cell) const;
    std::optional<Cell> first_cell_of(std::uint32_t control) const;

    ArrowGrid grid_;
    std::optional<Cell> cursor_;  // where the last move ended
};

}  // namespace gui::shared
