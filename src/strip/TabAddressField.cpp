#include "strip/TabAddressField.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/native.h>
#include <gtkmm/root.h>

#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"

namespace tolva {

TabAddressField::TabAddressField(Browser& browser) : browser_(browser) {
  add_css_class("tolva-inplace");
  set_has_frame(false);
  set_hexpand(true);
  set_text(browser.tabList.tabDraft());
  signal_changed().connect([this] {
    typing_ = true;
    browser_.tabList.tabDraft.set(get_text());
    typing_ = false;
  });
  draft_ = browser.tabList.tabDraft.changed.connect([this](const std::string& text) {
    if (!typing_ && std::string(get_text()) != text) set_text(text);
  });
  signal_activate().connect([this] { browser_.tabEditing.commitTabAddress(); });
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_Escape) return false;
        browser_.tabList.endTabEdit();
        return true;
      },
      false);
  add_controller(keys);
  auto focus = Gtk::EventControllerFocus::create();
  focus->signal_leave().connect([this] {
    // A press in a popover of ours over the field takes the focus from the window for a
    // moment: the edit goes on and the focus comes back.
    Browser* b = &browser_;
    Glib::signal_idle().connect_once(sigc::track_obj([this, b] {
      auto* root = get_root();
      Gtk::Widget* now = root ? root->get_focus() : nullptr;
      if (!now || now->get_native() != get_native()) return;
      b->tabEditing.commitTabEdit();
    }, *this));
  });
  add_controller(focus);
  signal_map().connect([this] {
    if (!claimed_) {
      claimed_ = true;
      Glib::signal_idle().connect_once(sigc::track_obj([this] {
        grab_focus();
        select_region(0, -1);
      }, *this));
    }
    // Clicks anywhere in the window pass by this watcher on their way; it never claims them.
    if (!watcher_ && get_root()) {
      watched_ = dynamic_cast<Gtk::Widget*>(get_root());
      if (!watched_) return;
      watcher_ = Gtk::GestureClick::create();
      watcher_->set_button(0);
      watcher_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
      watcher_->signal_pressed().connect([this](int, double x, double y) {
        // A press in a popover of ours over the field is not a press elsewhere.
        auto event = watcher_->get_current_event();
        auto* native = get_native();
        if (event && native && event->get_surface() != native->get_surface()) return;
        // Nor is a press on the site card drawn over the page under the field.
        for (auto* at = watched_->pick(x, y, Gtk::PickFlags::DEFAULT); at; at = at->get_parent())
          if (at->has_css_class("tolva-site-card")) return;
        double fx = 0, fy = 0;
        if (!watched_->translate_coordinates(*this, x, y, fx, fy)) return;
        if (outside(fx, fy, 0, 0, get_width(), get_height())) later(&TabEditing::commitTabEdit);
      });
      watched_->add_controller(watcher_);
    }
  });
}

TabAddressField::~TabAddressField() {
  draft_.disconnect();
  if (watcher_ && watched_) watched_->remove_controller(watcher_);
}

void TabAddressField::later(void (TabEditing::*op)()) {
  TabEditing* b = &browser_.tabEditing;
  Glib::signal_idle().connect_once([b, op] { (b->*op)(); });
}

}  // namespace tolva
