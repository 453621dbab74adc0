#include "panels/Panels.h"

#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

namespace tolva {

Panels::Panels() {
  empty_.set_can_target(false);
  set_child(empty_);
  set_visible(false);
}

void Panels::show(Layer layer, std::unique_ptr<Gtk::Widget> panel, std::function<void()> close) {
  hide(layer);
  auto& slot = slots_[static_cast<size_t>(layer)];
  slot.layer = layer;
  slot.root = std::make_unique<Gtk::Overlay>();
  slot.backdrop = std::make_unique<Gtk::Box>();
  slot.panel = std::move(panel);
  slot.close = std::move(close);
  auto& backdrop = *slot.backdrop;
  backdrop.set_hexpand(true);
  backdrop.set_vexpand(true);
  // The welcome panel has no backdrop: it cannot be clicked away. The review of hidden elements is not dimmed.
  if (layer != Layer::welcome) {
    if (layer != Layer::review) backdrop.add_css_class("tolva-dim");
    backdrop.set_cursor(Gdk::Cursor::create("default"));
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this, layer](int, double, double) { clickOutside(layer); });
    backdrop.add_controller(click);
  } else {
    backdrop.set_can_target(false);
  }
  slot.root->set_child(backdrop);
  auto& widget = *slot.panel;
  if (layer == Layer::review) {
    widget.set_halign(Gtk::Align::END);
    widget.set_valign(Gtk::Align::START);
    widget.set_margin_top(60);
    widget.set_margin_end(14);
  } else {
    widget.set_halign(Gtk::Align::CENTER);
    widget.set_valign(Gtk::Align::CENTER);
  }
  if (layer == Layer::settings) {
    // The panel grows from 97 % about its centre as it fades in; the dim backdrop fades with it.
    slot.entrance = std::make_unique<FadingBox>(FadingBox::Way::zoom);
    slot.entrance->set_halign(Gtk::Align::CENTER);
    slot.entrance->set_valign(Gtk::Align::CENTER);
    slot.entrance->append(widget);
    Gtk::Box* dim = slot.backdrop.get();
    FadingBox* entrance = slot.entrance.get();
    dim->set_opacity(0);
    entrance->moved.connect([dim, entrance] { dim->set_opacity(entrance->progress()); });
    slot.root->add_overlay(*slot.entrance);
  } else if (layer == Layer::welcome) {
    // The welcome covers the window at once and fades out when it ends.
    slot.entrance = std::make_unique<FadingBox>(FadingBox::Way::fade);
    slot.entrance->set_halign(Gtk::Align::FILL);
    slot.entrance->set_valign(Gtk::Align::FILL);
    slot.entrance->append(widget);
    slot.root->add_overlay(*slot.entrance);
  } else {
    slot.root->add_overlay(widget);
  }
  restack();
  if (slot.entrance) slot.entrance->show(true, layer != Layer::welcome);
}

void Panels::hide(Layer layer, std::shared_ptr<void> kept, bool atOnce) {
  auto& slot = slots_[static_cast<size_t>(layer)];
  if (!slot.root) return;
  if (!atOnce && slot.entrance && slot.entrance->get_mapped()) {
    // Out with its motion: it stays drawn, takes no clicks, and goes once the motion ends.
    slot.kept = std::move(kept);
    leaving_.push_back(std::move(slot));
    slot = {};
    auto leaving = std::prev(leaving_.end());
    leaving->root->set_can_target(false);
    // Nor keys: the keyboard leaves it as it would a panel taken away at once.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
      if (Gtk::Widget* focus = window->get_focus(); focus && focus->is_ancestor(*leaving->root)) window->unset_focus();
    leaving->root->set_can_focus(false);
    leaving->entrance->moved.connect([this, leaving] {
      if (leaving->entrance->shown() || leaving->entrance->get_visible()) return;
      // Not inside the motion's own frame callback.
      Glib::signal_idle().connect_once(sigc::track_obj(
          [this, leaving] {
            remove_overlay(*leaving->root);
            leaving_.erase(leaving);
            restack();
          },
          *this));
    });
    leaving->entrance->show(false);
    restack();
    return;
  }
  remove_overlay(*slot.root);
  slot = {};
  restack();
}

std::optional<double> Panels::entrance(Layer layer) const {
  const Slot& slot = slots_[static_cast<size_t>(layer)];
  if (slot.entrance) return slot.entrance->progress();
  for (const Slot& leaving : leaving_)
    if (leaving.layer == layer && leaving.entrance) return leaving.entrance->progress();
  return std::nullopt;
}

bool Panels::shown(Layer layer) const { return slots_[static_cast<size_t>(layer)].root != nullptr; }

void Panels::clickOutside(Layer layer) {
  auto close = slots_[static_cast<size_t>(layer)].close;
  if (close) close();
}

void Panels::restack() {
  // Overlays draw in the order they were added: put every layer back in its fixed order.
  for (auto& slot : slots_)
    if (slot.root && slot.root->get_parent()) remove_overlay(*slot.root);
  bool any = !leaving_.empty();
  for (auto& slot : slots_)
    if (slot.root) {
      add_overlay(*slot.root);
      any = true;
    }
  set_visible(any);
}

}  // namespace tolva
