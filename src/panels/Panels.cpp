#include "panels/Panels.h"

#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>

#include "panels/PanelLayer.h"

namespace tolva {

Panels::Panels() {
  empty_.set_can_target(false);
  set_child(empty_);
  set_visible(false);
}

void Panels::show(Layer layer, std::unique_ptr<Gtk::Widget> panel, std::function<void()> close) {
  hide(layer);
  gone_[static_cast<size_t>(layer)].reset();
  // A fresh panel takes the place of one still fading out of it.
  if (auto& old = leaving_[static_cast<size_t>(layer)]) {
    remove_overlay(*old);
    old.reset();
  }
  auto& slot = slots_[static_cast<size_t>(layer)];
  // The dimmed panels grow about their middle, the review about its top-right corner; the welcome only fades.
  slot.root = std::make_unique<PanelLayer>(layer == Layer::welcome  ? PanelLayer::Grow::none
                                           : layer == Layer::review ? PanelLayer::Grow::topEnd
                                                                    : PanelLayer::Grow::middle);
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
  slot.root->add_overlay(widget);
  slot.root->setPanel(widget);
  restack();
  slot.root->enter();
}

void Panels::hide(Layer layer) {
  auto& slot = slots_[static_cast<size_t>(layer)];
  if (!slot.root) return;
  const size_t at = static_cast<size_t>(layer);
  PanelLayer* going = slot.root.get();
  if (going->leave([this, at, going] {
        if (leaving_[at].get() != going) return;
        gone_[at] = going->drawn();
        remove_overlay(*going);
        leaving_[at].reset();
        restack();
      })) {
    if (leaving_[at]) remove_overlay(*leaving_[at]);
    leaving_[at] = std::move(slot.root);
  } else {
    gone_[at] = std::vector<double>{};
    remove_overlay(*slot.root);
  }
  slot = {};
  restack();
}

Panels::~Panels() {
  for (auto& going : leaving_)
    if (going) remove_overlay(*going);
}

const char* Panels::name(Layer layer) {
  switch (layer) {
    case Layer::history: return "history";
    case Layer::downloads: return "downloads";
    case Layer::settings: return "settings";
    case Layer::bookmarks: return "bookmarks";
    case Layer::welcome: return "welcome";
    case Layer::passwords: return "passwords";
    case Layer::review: return "review";
  }
  return "";
}

std::vector<Panels::Motion> Panels::motion() const {
  std::vector<Motion> out;
  for (size_t i = 0; i < count; ++i)
    for (const PanelLayer* layer : {leaving_[i].get(), slots_[i].root.get()})
      if (layer) out.push_back({name(static_cast<Layer>(i)), layer->leaving(), layer->progress(), layer->drawn()});
  for (size_t i = 0; i < count; ++i)
    if (gone_[i] && !leaving_[i]) out.push_back({name(static_cast<Layer>(i)), true, 0, *gone_[i]});
  return out;
}

bool Panels::shown(Layer layer) const { return slots_[static_cast<size_t>(layer)].root != nullptr; }

void Panels::clickOutside(Layer layer) {
  auto close = slots_[static_cast<size_t>(layer)].close;
  if (close) close();
}

void Panels::restack() {
  // Overlays draw in the order of their widgets: each layer goes to its fixed place, one fading out of a
  // layer under the one in it. Layers already on screen are moved, not taken off, so they keep their focus.
  Gtk::Widget* previous = &empty_;
  bool any = false;
  for (size_t i = 0; i < count; ++i)
    for (PanelLayer* layer : {leaving_[i].get(), slots_[i].root.get()}) {
      if (!layer) continue;
      if (layer->get_parent() != this) add_overlay(*layer);
      layer->insert_after(*this, *previous);
      previous = layer;
      any = true;
    }
  set_visible(any);
}

}  // namespace tolva
