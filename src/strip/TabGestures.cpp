#include "strip/TabGestures.h"

#include <memory>
#include <utility>

#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/widget.h>
#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

namespace tolva {

void TabGestures::attach(Gtk::Widget& widget, TabGestures gestures) {
  if (gestures.hover) {
    auto motion = Gtk::EventControllerMotion::create();
    // Faces rebuild their children on hover. Doing that inside the crossing event would free widgets the
    // toolkit is still delivering the crossing to, so the face hears of it once the event is over.
    auto tell = [&widget, hover = gestures.hover](bool inside) {
      Glib::signal_idle().connect_once(sigc::track_obj([hover, inside] { hover(inside); }, widget));
    };
    motion->signal_enter().connect([tell](double, double) { tell(true); });
    motion->signal_leave().connect([tell] { tell(false); });
    widget.add_controller(motion);
  }
  if (gestures.pressing) {
    // Follows the primary button from press to release, seen before any child hears of it. Not a gesture:
    // one that claims the press (carrying the tab) would deny a gesture here while the button is down.
    auto held = std::make_shared<bool>(false);
    auto let = [&widget, held, pressing = gestures.pressing] {
      if (!std::exchange(*held, false)) return;
      // After the release is delivered: the face may rebuild the children it went to.
      Glib::signal_idle().connect_once(sigc::track_obj([pressing] { pressing(false); }, widget));
    };
    auto follow = Gtk::EventControllerLegacy::create();
    follow->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    follow->signal_event().connect([held, let, pressing = gestures.pressing](const Glib::RefPtr<const Gdk::Event>& event) {
      const auto type = event->get_event_type();
      const bool button = type == Gdk::Event::Type::BUTTON_PRESS || type == Gdk::Event::Type::BUTTON_RELEASE;
      if (button && event->get_button() != 1) return false;
      if (type == Gdk::Event::Type::BUTTON_PRESS) {
        if (!std::exchange(*held, true)) pressing(true);
      } else if (type == Gdk::Event::Type::BUTTON_RELEASE) {
        let();
      } else if (type == Gdk::Event::Type::MOTION_NOTIFY && *held &&
                 (event->get_modifier_state() & Gdk::ModifierType::BUTTON1_MASK) != Gdk::ModifierType::BUTTON1_MASK) {
        // The release went elsewhere (a grab took it): the button is up all the same.
        let();
      }
      return false;
    }, false);
    widget.add_controller(follow);
    widget.signal_unmap().connect(let);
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
