#include "strip/DragReorder.h"

#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

#include <memory>

namespace tolva {

void DragReorder::changed(double dx, double dy) {
  double along = params_.vertical ? dy : dx;
  if (!held_) {
    // A move under the threshold is no drag, so clicks still reach the item.
    if (!beyond(dx, dy)) return;
    held_ = true;
    from_ = params_.index();
  }
  travel_ = along;
  // The item is drawn under the pointer before the list moves beneath it.
  if (params_.follow) params_.follow(true, travel_);
  int t = target(from_, travel_, params_.step(), params_.count());
  if (t != params_.index()) params_.move(t);
}

void DragReorder::ended() {
  if (held_ && params_.follow) params_.follow(false, travel_);
  held_ = false;
  travel_ = 0;
}

void DragReorder::keepPresses(Gtk::Widget& widget) {
  if (g_object_get_data(G_OBJECT(widget.gobj()), keepsPresses)) return;
  g_object_set_data(G_OBJECT(widget.gobj()), keepsPresses, widget.gobj());
  auto keep = Gtk::EventControllerLegacy::create();
  keep->signal_event().connect([](const Glib::RefPtr<const Gdk::Event>& event) {
    return event->get_event_type() == Gdk::Event::Type::BUTTON_PRESS;
  }, false);
  widget.add_controller(keep);
}

DragReorder& DragReorder::attach(Gtk::Widget& widget, Params params) {
  auto carried = std::make_shared<DragReorder>(std::move(params));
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
    const double x = vertical ? dx : dx + shift, y = vertical ? dy + shift : dy;
    // Once the item is carried the press is ours: the list lies on a window-drag area, which must not
    // move the window too. Claimed before the list reorders, which a long first motion does at once.
    if (carried->held() || DragReorder::beyond(x, y)) raw->set_state(Gtk::EventSequenceState::CLAIMED);
    carried->changed(x, y);
  });
  drag->signal_drag_end().connect([carried](double, double) { carried->ended(); });
  widget.add_controller(drag);
  // A press on an item stays in the list: the window-drag area the list lies on never starts on it,
  // however far the first motion it reads has gone. Held by the list itself, so the item's own gestures
  // all see the press first.
  if (Gtk::Widget* list = widget.get_parent()) keepPresses(*list);
  return *carried;
}

}  // namespace tolva
