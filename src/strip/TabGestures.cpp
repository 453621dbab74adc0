#include "strip/TabGestures.h"

#include <memory>
#include <optional>
#include <utility>

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/widget.h>
#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

namespace tolva {

void TabGestures::attach(Gtk::Widget& widget, TabGestures gestures) {
  if (gestures.hover) {
    auto motion = Gtk::EventControllerMotion::create();
    // Faces rebuild their children on hover. Doing that inside the crossing event would free widgets the
    // toolkit is still delivering the crossing to, so the face hears of it once the event is over; and
    // while a button is held on it, not before the release: freeing the widget under a press hands the
    // drag that follows to the window-drag area beneath, which then moves the window.
    struct Hovering {
      bool held = false;
      std::optional<bool> waiting;
    };
    auto state = std::make_shared<Hovering>();
    auto tell = [&widget, state, hover = gestures.hover](bool inside) {
      Glib::signal_idle().connect_once(sigc::track_obj([state, hover, inside] {
        if (state->held) state->waiting = inside;
        else hover(inside);
      }, widget));
    };
    motion->signal_enter().connect([tell](double, double) { tell(true); });
    motion->signal_leave().connect([tell] { tell(false); });
    widget.add_controller(motion);

    // Follows any button from its press to its release without claiming anything.
    auto held = Gtk::GestureDrag::create();
    held->set_button(0);
    held->signal_drag_begin().connect([state](double, double) { state->held = true; });
    held->signal_end().connect([state, tell](Gdk::EventSequence*) {
      state->held = false;
      if (auto inside = std::exchange(state->waiting, std::nullopt)) tell(*inside);
    });
    widget.add_controller(held);
  }
  auto click = Gtk::GestureClick::create();
  click->set_button(1);
  click->signal_released().connect([primary = gestures.primary](int n, double, double) {
    if (primary) primary(n);
  });
  widget.add_controller(click);

  // A middle press that leaves the face before its release closes nothing.
  auto middle = Gtk::GestureClick::create();
  middle->set_button(2);
  auto pressed = std::make_shared<bool>(false);
  middle->signal_pressed().connect([pressed](int, double, double) { *pressed = true; });
  middle->signal_released().connect([pressed, &widget, close = gestures.close](int, double x, double y) {
    bool inside = *pressed && x >= 0 && y >= 0 && x < widget.get_width() && y < widget.get_height();
    *pressed = false;
    if (inside && close) close();
  });
  widget.add_controller(middle);

  auto secondary = Gtk::GestureClick::create();
  secondary->set_button(3);
  secondary->signal_pressed().connect([menu = gestures.menu](int, double x, double y) {
    if (menu) menu(x, y);
  });
  widget.add_controller(secondary);
}

}  // namespace tolva
