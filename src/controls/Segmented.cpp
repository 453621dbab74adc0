/*
 * Stacks a row of labels over a fixed ground that carries the highlight. A choice restyles the
 * labels and restarts the spring, whose value blends from_ into to_; tick() advances it each frame
 * and place() puts the highlight at the blended position. Positions are read from the laid-out
 * labels, so the first placing waits for a frame after mapping. The frame callback ends itself at
 * rest, and tick_ is zero while none runs.
 */
#include "controls/Segmented.h"

#include <cmath>

#include <gtkmm/gestureclick.h>

#include "controls/ControlsStyle.h"

namespace tolva {

Segmented::Segmented(const std::vector<std::string>& titles, std::optional<int> initial, bool wide) {
  ControlsStyle::install();
  add_css_class("control-segmented");
  if (wide) add_css_class("wide");
  set_valign(Gtk::Align::CENTER);
  set_halign(wide ? Gtk::Align::FILL : Gtk::Align::END);
  set_hexpand(wide);
  highlight_.add_css_class("control-highlight");
  highlight_.set_can_target(false);
  highlight_.set_visible(false);
  ground_.put(highlight_, 0, 0);
  ground_.set_can_target(false);
  set_child(ground_);
  row_.set_homogeneous(wide);
  for (size_t i = 0; i < titles.size(); ++i) {
    auto* label = Gtk::make_managed<Gtk::Label>(titles[i]);
    label->add_css_class("control-segment");
    label->set_single_line_mode(true);
    label->set_hexpand(wide);
    auto click = Gtk::GestureClick::create();
    click->set_button(1);
    click->signal_pressed().connect([this, i](int, double, double) {
      // setChosen() emits nothing, so an owner may call it from a `chosen` handler without a loop.
      // The click emits by itself, also for the segment already chosen.
      setChosen(static_cast<int>(i));
      this->chosen.emit(static_cast<int>(i));
    });
    label->add_controller(click);
    row_.append(*label);
    labels_.push_back(label);
  }
  add_overlay(row_);
  // An overlay normally takes its size from its main child, here the ground; this lets the row of
  // labels set it too.
  set_measure_overlay(row_, true);
  if (initial && *initial >= 0 && *initial < static_cast<int>(titles.size())) chosen_ = initial;
  restyle();
  spring_.jump(1);
  // Sizes are known only once laid out: the highlight takes its first place then.
  signal_map().connect([this] {
    // With last_ at zero the first tick only notes the time, so the period spent off screen does
    // not count as motion.
    last_ = 0;
    if (!tick_) tick_ = add_tick_callback(sigc::mem_fun(*this, &Segmented::tick));
  });
}

void Segmented::restyle() {
  for (size_t i = 0; i < labels_.size(); ++i) {
    if (chosen_ && *chosen_ == static_cast<int>(i)) labels_[i]->add_css_class("chosen");
    else labels_[i]->remove_css_class("chosen");
  }
}

std::optional<Segmented::Place> Segmented::placeOf(int index) const {
  if (index < 0 || index >= static_cast<int>(labels_.size())) return std::nullopt;
  graphene_rect_t r;
  // Bounds are taken relative to the ground, the same coordinates in which the highlight is moved.
  if (!gtk_widget_compute_bounds(GTK_WIDGET(labels_[index]->gobj()), GTK_WIDGET(ground_.gobj()), &r)) return std::nullopt;
  return Place{r.origin.x, r.size.width};
}

void Segmented::setChosen(std::optional<int> index) {
  // An index out of range counts as no choice.
  if (index && (*index < 0 || *index >= static_cast<int>(labels_.size()))) index.reset();
  if (index == chosen_) return;
  // With from_ at 0, to_ at 100 and the spring at 0.3, the new slide starts at 30. to_ still holds
  // the old segment here; place() reads the new one.
  const double t = spring_.value();
  // The highlight starts from where it is drawn now, also in the middle of a slide.
  from_ = {from_.x + (to_.x - from_.x) * t, from_.width + (to_.width - from_.width) * t};
  const bool had = chosen_.has_value();
  chosen_ = index;
  restyle();
  if (!chosen_) {
    highlight_.set_visible(false);
    return;
  }
  // With no earlier highlight, or off screen, there is nothing to slide from, so the spring goes
  // straight to its end.
  if (!had || !get_mapped()) {
    spring_.jump(1);
  } else {
    spring_.jump(0);
    spring_.setTarget(1);
  }
  if (!tick_ && get_mapped()) {
    last_ = 0;
    tick_ = add_tick_callback(sigc::mem_fun(*this, &Segmented::tick));
  }
}

void Segmented::place() {
  if (!chosen_) {
    highlight_.set_visible(false);
    return;
  }
  if (auto target = placeOf(*chosen_)) to_ = *target;
  // At rest both ends are the same, so a change of layout moves the highlight at once instead of
  // sliding it.
  if (spring_.settled()) from_ = to_;
  const double t = spring_.value();
  const double x = from_.x + (to_.x - from_.x) * t;
  const double width = from_.width + (to_.width - from_.width) * t;
  // Two units are left free above and below: a row 28 high gives a highlight 24 high, placed at 2.
  const int height = row_.get_height() - 4;
  // Not laid out yet. A highlight still hidden here makes tick() ask for another frame.
  if (width <= 0 || height <= 0) return;
  highlight_.set_size_request(static_cast<int>(std::lround(width)), height);
  ground_.move(highlight_, x, 2);
  highlight_.set_visible(true);
}

bool Segmented::tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  if (last_) spring_.advance((now - last_) / 1e6);
  last_ = now;
  place();
  // One more frame after resting keeps the highlight on the laid-out segment.
  if (!spring_.settled() || !highlight_.get_visible() && chosen_) return true;
  tick_ = 0;
  return false;
}

}  // namespace tolva
