#pragma once
#include <algorithm>
#include <cmath>
#include <functional>

namespace Gtk {
class Widget;
}

namespace tolva {

// Drag reorder of one item along its row or column: the list reorders live while the pointer moves.
// The rules are plain; attach() puts them on a widget with a drag gesture.
class DragReorder {
 public:
  static constexpr double threshold = 5;

  struct Params {
    std::function<int()> index;  // the item's current position
    std::function<int()> count;
    std::function<double()> step;
    bool vertical = false;
    std::function<void(int)> move;
    // Told the pointer's travel while the item is carried, and once more (not held) when it is dropped.
    std::function<void(bool held, double travel)> follow;
  };

  // Position for a travel since the drag began at `from` (halves rounded away from zero).
  static int target(int from, double travel, double step, int count) {
    int t = from + static_cast<int>(std::round(travel / step));
    return std::min(std::max(t, 0), count - 1);
  }
  // Whether a travel is far enough to carry the item.
  static bool beyond(double dx, double dy) { return std::fabs(dx) >= threshold || std::fabs(dy) >= threshold; }
  // Offset of the carried item from its current slot.
  static double offset(double travel, double step, int index, int from) { return travel - step * (index - from); }

  explicit DragReorder(Params params) : params_(std::move(params)) {}
  bool held() const { return held_; }
  double travel() const { return travel_; }
  int from() const { return from_; }

  // Follows the drag's translation along the axis; calls move when the target slot changes.
  void changed(double dx, double dy);
  void ended();

  // Presses on the widget (and on what lies in it) stay there: a window-drag area beneath never starts a
  // drag on them. The widget is marked with the object data `keepsPresses`.
  static constexpr const char* keepsPresses = "tolva-keeps-presses";
  static void keepPresses(Gtk::Widget& widget);

  // Wires a drag gesture on the widget to a DragReorder owned by the widget.
  static DragReorder& attach(Gtk::Widget& widget, Params params);

 private:
  Params params_;
  bool held_ = false;
  int from_ = 0;
  double travel_ = 0;
};

}  // namespace tolva
