#pragma once
#include <glib.h>
#include <sigc++/functors/slot.h>

namespace tolva {

// Work for as soon as the current turn of the main loop is over: after the click or signal that asked for
// it has returned, ahead of layout and drawing. A plain idle callback runs only when nothing else is due;
// while anything on screen animates (a spinning ring) on a loaded machine the next frame is always due,
// and such a callback may never run.
struct Soon {
  // Ahead of GTK's layout and drawing, behind input.
  static constexpr int priority = G_PRIORITY_HIGH_IDLE;
  static void run(sigc::slot<void()> work);
};

}  // namespace tolva
