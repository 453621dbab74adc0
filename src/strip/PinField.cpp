/*
 * Edits a pinned tab's label in place: each change goes to the tab, and the text the tab kept is
 * read back into the field. Activation, Escape, Tab and loss of focus all end the edit through the
 * list's endPinEdit. The field takes focus once, after it is first mapped.
 */
#include "strip/PinField.h"

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>

#include "browser/TabListModel.h"
#include "pages/Tab.h"

namespace tolva {

std::string PinField::labelAfter(Tab& tab, const std::string& typed) {
  tab.setPinLabel(typed);
  return tab.pin().value_or("");
}

PinField::PinField(TabListModel& list, std::shared_ptr<Tab> tab) : list_(list), tab_(std::move(tab)) {
  add_css_class("tolva-inplace");
  set_has_frame(false);
  set_alignment(0.5);
  set_width_chars(1);
  set_text(tab_->pin().value_or(""));
  signal_changed().connect([this] {
    if (typing_) return;
    // set_text below emits changed again; the flag stops that nested call from storing the label
    // twice.
    typing_ = true;
    auto label = labelAfter(*tab_, get_text());
    if (std::string(get_text()) != label) {
      set_text(label);
      select_region(0, -1);
    }
    typing_ = false;
  });
  auto end = [this] {
    // The idle callback holds the list, not the field, which may be gone by then.
    TabListModel* list = &list_;
    Glib::signal_idle().connect_once([list] { list->endPinEdit(); });
  };
  signal_activate().connect(end);
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_Escape && key != GDK_KEY_Tab) return false;
        list_.endPinEdit();
        return true;
      },
      false);
  add_controller(keys);
  auto focus = Gtk::EventControllerFocus::create();
  focus->signal_leave().connect(end);
  add_controller(focus);
  signal_map().connect([this] {
    if (claimed_) return;
    claimed_ = true;
    Glib::signal_idle().connect_once(sigc::track_obj([this] {
      grab_focus();
      select_region(0, -1);
    }, *this));
  });
}

}  // namespace tolva
