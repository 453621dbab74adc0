#pragma once
#include <algorithm>
#include <cmath>
#include <utility>

namespace tolva {

// Closed-form geometry of the sidebar: the pinned grid, its tiles, how far the content reaches, and the
// drag rules of tiles and of the trailing edge. Nothing is measured.
struct SideBarMetrics {
  static constexpr double top = 52, padding = 10, gap = 4, underGrid = 10, narrowestTile = 20, tallestTile = 34,
                          rowPitch = 30, newTabRow = 28, margin = 8, narrowest = 176, widest = 440, resetWidth = 232;

  double width = 232;  // Preferences::sideWidth

  // 3 columns up to 6 pins, then (p + 1) / 2: never more than two rows.
  static int columns(int pinned) { return pinned + 1 < 6 ? 3 : (pinned + 1) / 2; }
  static int rows(int pinned, int columns) { return columns > 0 ? (pinned + columns - 1) / columns : 0; }
  double tileWidth(int pinned) const {
    int c = columns(pinned);
    return std::max((width - 2 * padding - gap * (c - 1)) / c, narrowestTile);
  }
  double tileHeight(int pinned) const { return std::min(tileWidth(pinned), tallestTile); }
  // The grid is as wide as all its columns, even with one pin.
  std::pair<double, double> gridSize(int pinned) const {
    int c = columns(pinned), r = rows(pinned, c);
    return {tileWidth(pinned) * c + gap * std::max(c - 1, 0), tileHeight(pinned) * r + gap * std::max(r - 1, 0)};
  }
  std::pair<double, double> cell(int pinned, int i) const {
    int c = columns(pinned), row = i / c, column = i - row * c;
    return {(tileWidth(pinned) + gap) * column, (tileHeight(pinned) + gap) * row};
  }
  // How far below the top edge the current space's content ends.
  double contentHeight(int pinned, int count) const {
    int c = columns(pinned), r = rows(pinned, c);
    double head = top + (r > 0 ? r * tileHeight(pinned) + gap * (r - 1) + underGrid : 0);
    return head + rowPitch * (count - pinned) + newTabRow + margin;
  }
  // Slots a dragged tile travels: half a pitch moves one slot, across and down (halves away from zero).
  static int pinShift(int columns, double stepX, double stepY, double dx, double dy) {
    return static_cast<int>(std::round(dx / stepX)) + columns * static_cast<int>(std::round(dy / stepY));
  }
  static int pinTarget(int from, int shift, int pinnedCount) {
    int last = pinnedCount - 1;
    if (last < 0) return 0;
    return std::clamp(from + shift, 0, last);
  }
  // Where the dragged tile is drawn relative to its current slot, so it stays under the pointer.
  static std::pair<double, double> pinOffset(int slot, int from, int columns, double stepX, double stepY, double dx,
                                             double dy) {
    return {dx - stepX * ((slot % columns) - (from % columns)), dy - stepY * ((slot / columns) - (from / columns))};
  }
  static double edgeWidth(double grabbed, double translation) {
    return std::clamp(grabbed + translation, narrowest, widest);
  }
};

}  // namespace tolva
