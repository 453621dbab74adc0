/*
 * A controller on the window keeps a mask of the buttons whose presses it has seen and checks
 * every motion against it. It runs in the capture phase, so it judges an event before the gestures
 * of the widgets below can. The mask is shared state owned by the handler, and so lives as long as
 * the connection does.
 */
#include "window/StaleMotionFilter.h"

#include <memory>

#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/window.h>

namespace tolva {

namespace {

Gdk::ModifierType maskOf(unsigned button) {
  // Button 3 gives the first button's bit shifted left by two. Other numbers give an empty mask,
  // which leaves the held set as it was.
  return button >= 1 && button <= 5 ? static_cast<Gdk::ModifierType>(GDK_BUTTON1_MASK << (button - 1))
                                    : static_cast<Gdk::ModifierType>(0);
}

}  // namespace

void StaleMotionFilter::attach(Gtk::Window& window) {
  auto held = std::make_shared<Gdk::ModifierType>(static_cast<Gdk::ModifierType>(0));
  auto filter = Gtk::EventControllerLegacy::create();
  filter->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  filter->signal_event().connect([held](const Glib::RefPtr<const Gdk::Event>& event) {
    using Type = Gdk::Event::Type;
    const Type type = event->get_event_type();
    if (type == Type::BUTTON_PRESS) {
      *held |= maskOf(event->get_button());
    } else if (type == Type::BUTTON_RELEASE) {
      *held &= ~maskOf(event->get_button());
    } else if (type == Type::MOTION_NOTIFY && *held != static_cast<Gdk::ModifierType>(0)) {
      // True as soon as one held button is missing from the motion's state, even if another is
      // still down.
      const bool up = (event->get_modifier_state() & *held) != *held;
      // Made-up events carry no server time.
      if (up && event->get_time() == GDK_CURRENT_TIME) return true;
      // A motion with a server time is believed: buttons it shows as up leave the mask, so they
      // cause no later drops.
      if (up) *held &= event->get_modifier_state();
    }
    return false;
  }, false);
  window.add_controller(filter);
}

}  // namespace tolva
