/*
 * Sizes the container for all its cells and sets each tile at its row and column.
 */
#include "strip/PinGrid.h"

#include <algorithm>

namespace tolva {

void PinGrid::place(const std::vector<Gtk::Widget*>& tiles, int columns, double width, double height,
                    double spacing) {
  int n = static_cast<int>(tiles.size());
  // Rounds up so a part-filled last row counts: 5 tiles in 3 columns give (5 + 2) / 3 = 2 rows.
  int rows = columns > 0 ? (n + columns - 1) / columns : 0;
  set_size_request(static_cast<int>(width * columns + spacing * std::max(columns - 1, 0)),
                   static_cast<int>(height * rows + spacing * std::max(rows - 1, 0)));
  for (int i = 0; i < n; ++i) {
    int row = i / columns, column = i - row * columns;
    double x = (width + spacing) * column, y = (height + spacing) * row;
    // put is for a widget without a parent.
    if (tiles[static_cast<std::size_t>(i)]->get_parent() == this)
      move(*tiles[static_cast<std::size_t>(i)], x, y);
    else
      put(*tiles[static_cast<std::size_t>(i)], x, y);
  }
}

}  // namespace tolva
