#pragma once
#include <vector>

#include <gtkmm/fixed.h>

namespace tolva {

// Places the pinned tiles in equal cells, row by row; as wide as all its columns.
class PinGrid : public Gtk::Fixed {
 public:
  PinGrid() = default;
  void place(const std::vector<Gtk::Widget*>& tiles, int columns, double width, double height, double spacing);
};

}  // namespace tolva
