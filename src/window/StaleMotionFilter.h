#pragma once

namespace Gtk {
class Window;
}

namespace tolva {

// Keeps a press alive across the pointer motion GTK makes up after a relayout under the pointer. That
// motion reads the buttons from the display server, which may already have the release this program has
// not read yet (a busy main loop, a quick click): gestures take it for a lost release and cancel the press,
// and the click never happens. While a button is held, a made-up motion that says it is up is dropped;
// the real release comes right after it, and a real motion still ends a press whose release went elsewhere.
class StaleMotionFilter {
 public:
  static void attach(Gtk::Window& window);
};

}  // namespace tolva
