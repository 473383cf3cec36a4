/*
 * Works out which control gets the focus next, by index arithmetic on the Tab order or by a walk
 * over the arrow grid, with 0 for no move. Only the arrow keys keep state between calls: the cell
 * the last successful move ended in.
 */
#include "gui/shared/keyboard_focus.h"

#include <algorithm>

namespace gui::shared {

std::uint32_t next_in_tab_order(const std::vector<std::uint32_t>& tab_order, std::uint32_t focused, bool backwards) {
    if (tab_order.empty()) return 0;
    const auto found = std::find(tab_order.begin(), tab_order.end(), focused);
    if (found == tab_order.end()) return backwards ? tab_order.back() : tab_order.front();
    const std::size_t count = tab_order.size();
    const std::size_t index = static_cast<std::size_t>(found - tab_order.begin());
    // Adding count - 1 steps back without an unsigned underflow: of 4 controls, index 0 backwards
    // gives (0 + 3) % 4 = 3, the last.
    return tab_order[(index + (backwards ? count - 1 : 1)) % count];
}

std::uint32_t ArrowKeys::at(Cell cell) const {
    // Cells lie row by row: with 4 columns, row 1, column 2 is index 6. The cell must be inside
    // the grid; nothing checks it here.
    return grid_.cells[static_cast<std::size_t>(cell.row * grid_.columns + cell.column)];
}

std::optional<ArrowKeys::Cell> ArrowKeys::first_cell_of(std::uint32_t control) const {
    const auto found = std::find(grid_.cells.begin(), grid_.cells.end(), control);
    // 0 marks an empty cell, so the search could find it although it names no control.
    if (control == 0 || found == grid_.cells.end()) return std::nullopt;
    const int index = static_cast<int>(found - grid_.cells.begin());
    return Cell{index / grid_.columns, index % grid_.columns};
}

std::uint32_t ArrowKeys::move(std::uint32_t focused, Arrow arrow) {
    if (!cursor_ || at(*cursor_) != focused) cursor_ = first_cell_of(focused);
    // An empty grid returns here, before the division by its column count.
    if (!cursor_) return 0;
    const int rows = static_cast<int>(grid_.cells.size()) / grid_.columns;
    const int row_step = arrow == Arrow::Up ? -1 : arrow == Arrow::Down ? 1 : 0;
    const int column_step = arrow == Arrow::Left ? -1 : arrow == Arrow::Right ? 1 : 0;
    for (Cell cell{cursor_->row + row_step, cursor_->column + column_step};
         cell.row >= 0 && cell.row < rows && cell.column >= 0 && cell.column < grid_.columns;
         cell = {cell.row + row_step, cell.column + column_step}) {
        const std::uint32_t control = at(cell);
        if (control == 0 || control == focused) continue;
        cursor_ = cell;
        return control;
    }
    return 0;
}

}  // namespace gui::shared
