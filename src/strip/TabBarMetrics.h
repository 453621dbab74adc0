#pragma once
#include <algorithm>

namespace tolva {

// Closed-form widths of the tab strip: the row never measures its pills, only the trailing group.
struct TabBarMetrics {
  static constexpr double height = 52, leading = 100, trailing = 12, dot = 28, plus = 30, doorsGuess = 116,
                          spare = 6, spacing = 2, pinned = 30, narrowest = 36, widest = 186, cardWidth = 540,
                          tolerance = 0.5, neverDrag = 140;

  double width = 0;       // the strip's width
  bool usesSpaces = false;
  double doors = 0;       // measured trailing group, 0 until measured

  double room() const {
    double r = width - leading - (usesSpaces ? dot : 0) - trailing - plus - (doors > 0 ? doors : doorsGuess) - spare;
    return std::max(0.0, r);
  }
  double pillWidth(int pinnedCount, int count) const {
    int u = count - pinnedCount;
    if (u <= 0) return widest;
    int gaps = std::max(count - 1, 0);
    double fixed = pinned * pinnedCount + spacing * gaps;
    return std::clamp((room() - fixed) / u, narrowest, widest);
  }
  double editedWidth() const { return std::min(width - 112, 340.0); }
  // editingPinned: nullopt when no tab of the row is being edited.
  double contentWidth(int pinnedCount, int count, const bool* editingPinned = nullptr) const {
    double pill = pillWidth(pinnedCount, count);
    double total = pinned * pinnedCount + pill * (count - pinnedCount) + spacing * std::max(count - 1, 0);
    if (editingPinned) total += editedWidth() - (*editingPinned ? pinned : pill);
    return total;
  }
  double tabArea(double content, bool cardShown) const { return std::min(room(), cardShown ? cardWidth : content); }
  bool overflows(double content) const { return content > room() + tolerance; }
  // The part of the empty strip before the trailing group that still never drags the window: the band
  // of `neverDrag` points at the trailing edge takes the margin, the group and the gap before it first.
  double keptBand() const {
    return std::max(0.0, neverDrag - trailing - (doors > 0 ? doors : doorsGuess) - spacing);
  }
  // Where the window-drag region starts.
  double dragReserved(double tabAreaWidth) const {
    return (usesSpaces ? 128 : 100) + tabAreaWidth + spacing + plus;
  }
  // Drag step of a pill when reordering.
  double step(bool isPinned, int pinnedCount, int count) const {
    return isPinned ? pinned + spacing : pillWidth(pinnedCount, count) + spacing;
  }
};

}  // namespace tolva
