#include "strip/Carried.h"

#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

#include <memory>

namespace tolva {

void Carried::changed(double dx, double dy) {
  double along = params_.vertical ? dy : dx;
  if (!held_) {
    // A move under the threshold is no drag, so clicks still reach the item.
    if (std::fabs(dx) < threshold && std::fabs(dy) < threshold) return;
    held_ = true;
    from_ = params_.index();
  }
  travel_ = along;
  int t = target(from_, travel_, params_.step(), params_.count());
  if (t != params_.index()) params_.move(t);
}

void Carried::ended() {
  held_ = false;
  travel_ = 0;
}

Carried& Carried::attach(Gtk::Widget& widget, Params params) {
  auto carried = std::make_shared<Carried>(std::move(params));
  bool vertical = carried->params_.vertical;
  // The gesture measures in the item's own coordinates, which move as the list reorders: add the item's
  // own shift inside its parent so the travel is the pointer's.
  auto origin = std::make_shared<double>(0);
  auto where = [&widget, vertical]() {
    double x = 0, y = 0;
    if (auto* parent = widget.get_parent()) widget.translate_coordinates(*parent, 0, 0, x, y);
    return vertical ? y : x;
  };
  auto drag = Gtk::GestureDrag::create();
  drag->set_button(1);
  drag->signal_drag_begin().connect([origin, where](double, double) { *origin = where(); });
  Gtk::GestureDrag* raw = drag.get();
  drag->signal_drag_update().connect([carried, origin, where, vertical, raw](double dx, double dy) {
    double shift = where() - *origin;
    carried->changed(vertical ? dx : dx + shift, vertical ? dy + shift : dy);
    // Once the item is carried the press is ours: the list lies on a window-drag area, which must not
    // move the window too.
    if (carried->held()) raw->set_state(Gtk::EventSequenceState::CLAIMED);
  });
  drag->signal_drag_end().connect([carried](double, double) { carried->ended(); });
  widget.add_controller(drag);
  return *carried;
}

}  // namespace tolva
