/*
 * Shows one pinned tab as a tile whose face is rebuilt whenever the tab's icon, pin or title or
 * the list's edited pin changes. Signals and setters all lead to refresh, which picks the label
 * editor, the icon or the letter. While the primary button is down the gate holds the rebuild
 * back, and the release runs it if one is owed. A preview tile takes no pointer input.
 */
#include "strip/PinSquare.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "browser/Browser.h"
#include "core/Preferences.h"
#include "pages/Tab.h"
#include "strip/PinField.h"
#include "strip/TabGestures.h"
#include "strip/TabMenu.h"

namespace tolva {

PinSquare::PinSquare(Browser& browser, Preferences& prefs, std::shared_ptr<Tab> tab, bool preview)
    : browser_(browser), prefs_(prefs), tab_(std::move(tab)) {
  add_css_class("tolva-tile");
  menu_.set_parent(*this);
  signal_destroy().connect(sigc::track_obj([this] {
    // A popover has to leave its parent before the parent goes; the check lets the destructor
    // repeat this without a second unparent.
    if (menu_.get_parent()) menu_.unparent();
  }, *this));
  auto again = [this](const auto&) { refresh(); };
  watch_.push_back(tab_->icon.changed.connect(again));
  watch_.push_back(tab_->pin.changed.connect(again));
  watch_.push_back(tab_->title.changed.connect(again));
  watch_.push_back(browser_.tabList.editingPin.changed.connect(again));
  if (preview) {
    set_can_target(false);
  } else {
    TabGestures gestures;
    gestures.primary = [this](int presses) {
      if (!live_)
        browser_.tabList.select(*tab_);
      else if (presses >= 2)
        browser_.tabList.editPin(*tab_);
    };
    gestures.close = [this] { browser_.close(*tab_); };
    gestures.menu = [this](double x, double y) {
      // The menu's close action holds the browser and a weak tab instead of this tile, so it does
      // not depend on the tile still being there.
      Browser* b = &browser_;
      std::weak_ptr<Tab> weak = tab_;
      TabMenu::popup(menu_, *this, x, y, browser_, tab_, [b, weak] {
        if (auto t = weak.lock()) b->close(*t);
      });
    };
    gestures.pressing = [this](bool held) {
      if (gate_.pressing(held)) refresh();
    };
    TabGestures::attach(*this, std::move(gestures));
  }
  refresh();
}

PinSquare::~PinSquare() {
  for (auto& c : watch_) c.disconnect();
  if (menu_.get_parent()) menu_.unparent();
}

void PinSquare::setLive(bool live) {
  if (live_ == live) return;
  live_ = live;
  refresh();
}

void PinSquare::setSize(double width, double height) {
  width_ = width;
  height_ = height;
  refresh();
}

void PinSquare::refresh() {
  set_size_request(static_cast<int>(width_), static_cast<int>(height_));
  if (live_) add_css_class("live");
  else remove_css_class("live");
  set_tooltip_text(tab_->shownTitle());
  // Size, live class and tooltip above are updated even during a press; only the swap of children
  // waits.
  if (gate_.waits()) return;
  for (auto* child = get_first_child(); child;) {
    // Taken before the removal, which unlinks the child from its siblings.
    auto* next = child->get_next_sibling();
    // The menu was parented to this box, so it turns up among the children and must stay.
    if (child != &menu_) remove(*child);
    child = next;
  }
  double side = std::min(width_, height_);
  Gtk::Widget* face;
  if (browser_.tabList.editingPin() && *browser_.tabList.editingPin() == tab_->id()) {
    face = Gtk::make_managed<PinField>(browser_.tabList, tab_);
  } else if (prefs_.glyph.get() == Glyph::icons && tab_->icon()) {
    auto* image = Gtk::make_managed<Gtk::Image>(tab_->icon());
    // Scales with the shorter side: a 68 by 34 tile gets a 16 pixel icon.
    image->set_pixel_size(static_cast<int>(side * 16 / 34));
    face = image;
  } else {
    face = Gtk::make_managed<Gtk::Label>(tab_->pin().value_or(""));
  }
  if (tab_->isAsleep()) face->add_css_class("tolva-asleep");
  face->set_hexpand(true);
  face->set_vexpand(true);
  face->set_halign(Gtk::Align::CENTER);
  face->set_valign(Gtk::Align::CENTER);
  append(*face);
}

}  // namespace tolva
