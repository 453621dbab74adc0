/*
 * Slides a knob by changing its margins from a spring's value. setOn() changes the state, the
 * style class and the spring's target; tick() then advances the spring and calls place() each
 * frame until it settles. A press goes through setOn() as well, and only the press emits flipped.
 */
#include "controls/Switch.h"

#include <cmath>

#include <gtkmm/gestureclick.h>

#include "controls/ControlsStyle.h"

namespace tolva {

namespace {
constexpr int travel = 12;  // 30 wide, a 14 knob inset by 2
}

Switch::Switch(bool on) : on_(on) {
  ControlsStyle::install();
  add_css_class("control-switch");
  if (on) add_css_class("on");
  set_size_request(30, 18);
  set_valign(Gtk::Align::CENTER);
  set_halign(Gtk::Align::END);
  set_hexpand(false);
  set_vexpand(false);
  knob_.add_css_class("control-knob");
  knob_.set_size_request(14, 14);
  knob_.set_valign(Gtk::Align::CENTER);
  knob_.set_halign(Gtk::Align::START);
  knob_.set_can_target(false);
  append(knob_);
  spring_.jump(on ? 1 : 0);
  place();
  auto click = Gtk::GestureClick::create();
  click->set_button(1);
  // Each press flips once, however quickly they come.
  click->signal_pressed().connect([this](int, double, double) {
    setOn(!on_);
    flipped.emit(on_);
  });
  add_controller(click);
}

void Switch::setOn(bool on) {
  // A repeated call changes nothing, so a slide under way to the same end is not disturbed.
  if (on == on_ && spring_.target() == (on ? 1 : 0)) return;
  on_ = on;
  if (on) add_css_class("on");
  else remove_css_class("on");
  spring_.setTarget(on ? 1 : 0);
  // Not drawn yet: nothing to animate.
  if (!get_mapped()) {
    spring_.jump(on ? 1 : 0);
    place();
    return;
  }
  if (!tick_) {
    // Zero makes the first tick only record the time, so the pause since the last slide is not
    // counted.
    last_ = 0;
    tick_ = add_tick_callback(sigc::mem_fun(*this, &Switch::tick));
  }
}

void Switch::place() {
  knob_.set_margin_start(2 + static_cast<int>(std::lround(spring_.value() * travel)));
  // The two margins add up to 16, which with the 14 of the knob keeps the width at 30. Halfway,
  // both are 8.
  knob_.set_margin_end(2 + travel - static_cast<int>(std::lround(spring_.value() * travel)));
}

bool Switch::tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  if (last_) spring_.advance((now - last_) / 1e6);
  last_ = now;
  place();
  if (!spring_.settled()) return true;
  // Returning false removes the callback; the cleared id lets setOn() start another.
  tick_ = 0;
  return false;
}

}  // namespace tolva
