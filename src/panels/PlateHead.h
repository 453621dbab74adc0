#pragma once
#include <functional>
#include <string>

#include <gtkmm/box.h>

namespace tolva {

// The top line of a panel on its plate: the title on the left, the close button on the right.
class PlateHead : public Gtk::Box {
 public:
  PlateHead(const std::string& title, std::function<void()> close);
};

}  // namespace tolva
