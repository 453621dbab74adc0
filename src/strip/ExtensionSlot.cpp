#include "strip/ExtensionSlot.h"

#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>

#include "browser/extension_models/ExtensionToolbar.h"
#include "core/InterfaceLanguage.h"
#include "core/Soon.h"
#include "strip/ExtensionActionsPopover.h"
#include "strip/ExtensionAnchors.h"
#include "strip/ExtensionIcon.h"
#include "strip/ExtensionMenu.h"
#include "strip/IconButton.h"

namespace tolva {

ExtensionSlot::ExtensionSlot(ExtensionToolbar& toolbar, ExtensionAnchors& anchors, Gtk::PositionType edge,
                             std::function<void()> chooseFolder)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2), toolbar_(toolbar), anchors_(anchors), chooseFolder_(std::move(chooseFolder)) {
  add_css_class("tolva-extension-slot");
  set_valign(Gtk::Align::CENTER);
  append(row_);
  extensionsButton_ = Gtk::make_managed<IconButton>("puzzlepiece.extension", false, tr("Extensions"),
                                        [this] { toolbar_.menuOpen.set(!toolbar_.menuOpen()); });
  extensionsButton_->add_css_class("tolva-extensions-door");
  append(*extensionsButton_);
  anchors_.put(ExtensionAnchors::menuKey, *extensionsButton_);
  // The menu hangs from its button, which lays it out as no part of its size (the slot, a row, would make
  // room for it and move the button away from over it). It leaves the button before the slot goes. The
  // pointer's events inside it end there, so none reaches the button as a press of its own.
  menu_.set_parent(*extensionsButton_);
  menu_.set_position(edge);
  auto stop = Gtk::EventControllerLegacy::create();
  stop->signal_event().connect(
      [](const Glib::RefPtr<const Gdk::Event>& event) {
        const auto type = event->get_event_type();
        return type != Gdk::Event::Type::KEY_PRESS && type != Gdk::Event::Type::KEY_RELEASE &&
               type != Gdk::Event::Type::FOCUS_CHANGE;
      },
      false);
  menu_.add_controller(stop);
  menu_.add_css_class("tolva-extension-menu-popover");
  // The slot's box lets its children go before the slot's own destroy: the button must let go of the menu
  // as it goes, or it is finalized still holding it. A slot deleted from C++ lets go in its destructor.
  extensionsButton_->signal_destroy().connect([this] {
    if (menu_.get_parent()) menu_.unparent();
  });
  menu_.signal_closed().connect([this] {
    if (toolbar_.menuOpen()) toolbar_.menuOpen.set(false);
  });
  watch_.push_back(toolbar_.changed.connect([this] { syncLater(); }));
  watch_.push_back(toolbar_.menuOpen.changed.connect([this](const bool& open) { followMenu(open); }));
  sync();
  if (toolbar_.menuOpen()) Soon::run(sigc::track_obj([this] { followMenu(toolbar_.menuOpen()); }, *this));
}

ExtensionSlot::~ExtensionSlot() {
  for (auto& c : watch_) c.disconnect();
  if (menu_.get_parent()) menu_.unparent();
}

void ExtensionSlot::followMenu(bool open) {
  extensionsButton_->setOn(open);
  if (!open) {
    menu_.popdown();
    return;
  }
  if (!get_mapped()) return;
  // Made afresh each time: it shows the buttons as they are now.
  menu_.set_child(*Gtk::make_managed<ExtensionMenu>(toolbar_, chooseFolder_));
  menu_.popup();
}

// Several changes in one turn of the loop (a badge and a title, say) make one update, never in the middle of
// a click on a button that would be replaced.
void ExtensionSlot::syncLater() {
  if (syncQueued_) return;
  syncQueued_ = true;
  Soon::run(sigc::track_obj([this] {
    syncQueued_ = false;
    sync();
  }, *this));
}

void ExtensionSlot::sync() {
  set_visible(toolbar_.anyInstalled());
  std::vector<std::string> order;
  std::map<std::string, Action> kept;
  const auto buttons = toolbar_.buttons();
  for (const auto& button : buttons) {
    if (!button.pinned) continue;
    order.push_back(button.id);
    Action action;
    if (auto it = actions_.find(button.id); it != actions_.end()) {
      action = it->second;
      actions_.erase(it);
    } else {
      action.button = Gtk::make_managed<Gtk::Button>();
      action.button->add_css_class("tolva-extension-button");
      action.button->set_has_frame(false);
      action.button->set_name(button.id);
      action.button->set_size_request(26, 26);
      action.button->set_valign(Gtk::Align::CENTER);
      action.icon = Gtk::make_managed<ExtensionIcon>(15);
      action.icon->set_halign(Gtk::Align::CENTER);
      action.icon->set_valign(Gtk::Align::CENTER);
      action.button->set_child(*action.icon);
      action.button->signal_clicked().connect([this, id = button.id] { toolbar_.press(id); });
      auto menu = Gtk::GestureClick::create();
      menu->set_button(3);
      Gtk::Button* self = action.button;
      menu->signal_pressed().connect([this, self, id = button.id](int, double x, double y) {
        if (auto now = toolbar_.button(id)) ExtensionActionsPopover::open(*self, x, y, toolbar_, *now);
      });
      action.button->add_controller(menu);
      auto near = Gtk::EventControllerMotion::create();
      near->signal_enter().connect([this, id = button.id](double, double) { toolbar_.approach(id); });
      action.button->add_controller(near);
      anchors_.put(button.id, *action.button);
    }
    action.button->set_tooltip_text(button.label);
    action.icon->show(button);
    kept[button.id] = action;
  }
  // Extensions no longer pinned (or no longer running) leave; the rest stand in the toolbar's order.
  for (auto& [id, gone] : actions_) row_.remove(*gone.button);
  actions_ = std::move(kept);
  if (order != order_) {
    Gtk::Widget* after = nullptr;
    for (const auto& id : order) {
      Gtk::Button* button = actions_[id].button;
      if (button->get_parent() && after)
        row_.reorder_child_after(*button, *after);
      else if (button->get_parent())
        row_.reorder_child_at_start(*button);
      else if (after)
        row_.insert_child_after(*button, *after);
      else
        row_.prepend(*button);
      after = button;
    }
    order_ = order;
  }
}

}  // namespace tolva
