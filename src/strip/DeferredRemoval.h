#pragma once

namespace Gtk {
class Widget;
}

namespace tolva {

// Takes a pill, row or tile whose tab went out of its container once the event that ended it is over:
// that event's handlers (its close button, its menu, a middle click on it) may still be running in it.
// Runs before the next frame is drawn.
struct DeferredRemoval {
  static void remove(Gtk::Widget& child);
};

}  // namespace tolva
