#include "window/AddressField.h"

#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>

#include "browser/AddressEntry.h"
#include "core/InterfaceLanguage.h"

namespace tolva {

AddressField::AddressField(AddressEntry& entry) : entry_(entry) {
  add_css_class("tolva-address-field");
  set_placeholder_text(placeholder);  // stays English in every language
  set_hexpand(true);
  set_truncate_multiline(true);

  // Typing over a selection deletes and inserts; only a deletion on its own counts as deleting.
  signal_delete_text().connect([this](int, int) {
    if (!writing_) deleting_ = true;
  }, false);
  signal_insert_text().connect([this](const Glib::ustring& text, int*) {
    if (writing_) return;
    // A text longer than the field holds would be cut short without a word: it is refused whole.
    int start = 0, end = 0;
    get_selection_bounds(start, end);
    const long after = static_cast<long>(get_text().length()) - (end - start) + static_cast<long>(text.length());
    if (!entry_.takes(after)) {
      g_signal_stop_emission_by_name(gobj(), "insert-text");
      return;
    }
    deleting_ = false;
  }, false);
  signal_changed().connect([this] { edited(); });

  // Ahead of the text's own bindings, which would move the caret or leave the field.
  property_cursor_position().signal_changed().connect([this] { holdSelection(); });
  property_selection_bound().signal_changed().connect([this] { holdSelection(); });
  // A new key or click is the user's own move: the held selection lets go.
  auto press = Gtk::GestureClick::create();
  press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  press->signal_pressed().connect([this](int, double, double) { held_.reset(); });
  add_controller(press);

  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) {
        held_.reset();
        const auto chord = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                           Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK;
        if ((state & chord) != Gdk::ModifierType(0)) return false;
        return command(keyval);
      },
      false);
  add_controller(keys);

  auto model = [this](const auto&) { showModel(); };
  watch_.push_back(entry_.typed.changed.connect(model));
  watch_.push_back(entry_.ending.changed.connect(model));
  watch_.push_back(entry_.picked.changed.connect(model));
  watch_.push_back(entry_.offers.changed.connect(model));
  watch_.push_back(entry_.focusRequest.changed.connect([this](const int&) { showModel(); }));
  showModel();
}

AddressField::~AddressField() {
  for (auto& c : watch_) c.disconnect();
  focus_.disconnect();
}

int AddressField::characters(const std::string& text) {
  return static_cast<int>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
}

void AddressField::selectTail(int from) {
  const int n = characters(get_text().raw());
  if (n < from) return;
  select_region(from, n);
  // The text widget may put the caret after the inserted character only once the change has been announced,
  // which would drop this selection: it is held until the next key or click.
  held_ = {from, n};
  heldText_ = get_text().raw();
}

void AddressField::holdSelection() {
  if (!held_) return;
  if (get_text().raw() != heldText_) {
    held_.reset();
    return;
  }
  int start = 0, end = 0;
  const bool any = get_selection_bounds(start, end);
  if (any && start == held_->first && end == held_->second) return;
  const auto [from, to] = *held_;
  held_.reset();  // select_region notifies again
  select_region(from, to);
  held_ = {from, to};
}

bool AddressField::command(unsigned keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      entry_.submitTyped();
      return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      entry_.pickOffer(1);
      return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      entry_.pickOffer(-1);
      return true;
    default:
      return false;
  }
}

void AddressField::focusSoon() {
  focus_.disconnect();
  // At once, even before the field is drawn: keys already queued behind the one that asked for it come
  // next, and an idle callback would let them go to the page. While the window is still starting an idle
  // can wait seconds.
  if (get_root()) {
    takeFocus();
    if (has_focus()) return;
  }
  focus_ = Glib::signal_idle().connect(
      [this] {
        if (get_root()) takeFocus();  // not in a window: nothing to focus
        return false;
      },
      G_PRIORITY_HIGH_IDLE);
}

void AddressField::takeFocus() {
  grab_focus_without_selecting();
  held_.reset();
  select_region(0, -1);
}

void AddressField::showModel() {
  if (typing_) return;  // the edit in hand writes the field itself
  const std::string shown = entry_.pickedOffer();
  if (shown != synced_) {
    synced_ = shown;
    writing_ = true;
    set_text(shown);
    writing_ = false;
    deleting_ = false;
    selectTail(characters(entry_.typed()));
  }
  if (answered_ != entry_.focusRequest()) {
    answered_ = entry_.focusRequest();
    focusSoon();
  }
}

void AddressField::edited() {
  if (writing_) return;
  const std::string text = get_text().raw();
  // A select-all still waiting would swallow what was just typed.
  focus_.disconnect();
  typing_ = true;
  entry_.change(text);
  if (!deleting_ && entry_.ending()) {
    const std::string whole = text + *entry_.ending();
    writing_ = true;
    set_text(whole);
    writing_ = false;
    synced_ = whole;
    typing_ = false;
    selectTail(characters(text));
    return;
  }
  if (deleting_) entry_.ending.set(std::nullopt);  // no completion right after a deletion
  deleting_ = false;
  synced_ = entry_.pickedOffer();
  typing_ = false;
}

}  // namespace tolva
