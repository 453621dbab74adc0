#include "window/AddressField.h"

#include <tuple>

#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/attrlist.h>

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
  signal_insert_text().connect([this](const Glib::ustring& text, int* position) {
    if (writing_) return;
    // A text longer than the field holds would be cut short without a word: it is refused whole. The
    // completion goes with what is typed, as a selection would.
    if (!entry_.takes(bytesWith(static_cast<long>(text.bytes())))) {
      g_signal_stop_emission_by_name(gobj(), "insert-text");
      return;
    }
    // Whatever is typed, pasted or composed replaces the completion, as it would a selection. Its colours
    // stay until the edit in hand is done, which draws the next completion or takes them away: set twice
    // a key, they would have the text laid out and measured twice.
    if (tail_) {
      const auto [from, to] = *tail_;
      tail_.reset();
      writing_ = true;
      delete_text(from, to);
      writing_ = false;
      if (position && *position > from) *position = from;
    }
    deleting_ = false;
  }, false);
  signal_changed().connect([this] { edited(); });

  // Ahead of the text's own bindings, which would move the caret or leave the field.
  property_cursor_position().signal_changed().connect([this] { holdCaret(); });
  property_selection_bound().signal_changed().connect([this] { holdCaret(); });
  // A click is the user's own move: the completion stays as plain text.
  auto press = Gtk::GestureClick::create();
  press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  press->signal_pressed().connect([this](int, double, double) { dropTail(); });
  add_controller(press);

  // The text's own key bindings act on the completion as on a selection.
  g_signal_connect(gobj(), "backspace", G_CALLBACK(&AddressField::backOverTail), this);
  g_signal_connect(gobj(), "delete-from-cursor", G_CALLBACK(&AddressField::deleteOverTail), this);
  g_signal_connect(gobj(), "move-cursor", G_CALLBACK(&AddressField::moveOverTail), this);
  g_signal_connect(gobj(), "paste-clipboard", G_CALLBACK(&AddressField::pasteAsked), this);

  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) {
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
  tail_.reset();
  if (n <= from) {
    drawTail();
    return;
  }
  if (from == 0) {
    // Nothing typed: the whole text is selected, ready to be typed over, as on taking the focus.
    drawTail();
    select_region(0, n);
    return;
  }
  tail_ = {from, n};
  tailText_ = get_text().raw();
  set_position(from);
  drawTail();
}

void AddressField::drawTail() {
  if (!tail_ && !tinted_) return;  // nothing drawn, nothing to take away
  tinted_ = tail_ && tail_->first < tail_->second;
  auto attrs = Pango::AttrList();
  if (tail_ && tail_->first < tail_->second) {
    const std::string& text = tailText_;
    const char* base = text.c_str();
    const auto start = static_cast<unsigned>(g_utf8_offset_to_pointer(base, tail_->first) - base);
    const auto end = static_cast<unsigned>(g_utf8_offset_to_pointer(base, tail_->second) - base);
    auto colour = [this](const char* name, const char* fallback) {
      Gdk::RGBA c;
      if (!get_style_context()->lookup_color(name, c)) c.set(fallback);
      return c;
    };
    const Gdk::RGBA bg = colour("theme_selected_bg_color", "#3584e4");
    const Gdk::RGBA fg = colour("theme_selected_fg_color", "#ffffff");
    auto shade = [](double v) { return static_cast<guint16>(v * 65535.0 + 0.5); };
    auto back = Pango::Attribute::create_attr_background(shade(bg.get_red()), shade(bg.get_green()),
                                                         shade(bg.get_blue()));
    auto fore = Pango::Attribute::create_attr_foreground(shade(fg.get_red()), shade(fg.get_green()),
                                                         shade(fg.get_blue()));
    for (auto* a : {&back, &fore}) {
      a->set_start_index(start);
      a->set_end_index(end);
      attrs.insert(*a);
    }
  }
  set_attributes(attrs);
}

void AddressField::dropTail() {
  if (!tail_) return;
  tail_.reset();
  drawTail();
}

void AddressField::holdCaret() {
  if (!tail_) return;
  if (get_text().raw() != tailText_) {
    dropTail();
    return;
  }
  // The text widget may put the caret after the inserted character only once the change has been announced;
  // the caret stays before the completion until the next key or click.
  int start = 0, end = 0;
  if (get_selection_bounds(start, end)) {
    dropTail();  // a selection of the user's own
    return;
  }
  if (get_position() != tail_->first) set_position(tail_->first);
}

void AddressField::backOverTail(GtkText* text, gpointer self) {
  auto* field = static_cast<AddressField*>(self);
  if (!field->tail_) return;
  // As on a selection: the completion goes, and nothing else.
  const auto [from, to] = *field->tail_;
  field->dropTail();
  field->delete_text(from, to);
  g_signal_stop_emission_by_name(text, "backspace");
}

void AddressField::deleteOverTail(GtkText* text, GtkDeleteType, int, gpointer self) {
  auto* field = static_cast<AddressField*>(self);
  if (!field->tail_) return;
  const auto [from, to] = *field->tail_;
  field->dropTail();
  field->delete_text(from, to);
  g_signal_stop_emission_by_name(text, "delete-from-cursor");
}

void AddressField::moveOverTail(GtkText* text, GtkMovementStep step, int count, gboolean extend, gpointer self) {
  auto* field = static_cast<AddressField*>(self);
  if (!field->tail_) return;
  const int from = field->tail_->first;
  field->dropTail();
  if (extend) return;
  // A step by characters ends a selection at its edge; the completion is left as one.
  if (step != GTK_MOVEMENT_LOGICAL_POSITIONS && step != GTK_MOVEMENT_VISUAL_POSITIONS) return;
  field->set_position(count > 0 ? -1 : from);
  g_signal_stop_emission_by_name(text, "move-cursor");
}

long AddressField::bytesWith(long inserted) {
  int start = 0, end = 0;
  if (tail_) std::tie(start, end) = *tail_;
  else get_selection_bounds(start, end);
  const Glib::ustring shown = get_text();
  const std::string& text = shown.raw();
  const char* base = text.c_str();
  const long replaced = g_utf8_offset_to_pointer(base, end) - g_utf8_offset_to_pointer(base, start);
  return static_cast<long>(text.size()) - replaced + inserted;
}

namespace {

struct PasteAsked {
  std::weak_ptr<char> life;
  AddressField* field;
  GtkText* text;  // held until the reading ends
};

}  // namespace

void AddressField::pasteAsked(GtkText* text, gpointer self) {
  auto* field = static_cast<AddressField*>(self);
  if (field->pasteRead_) return;
  g_signal_stop_emission_by_name(text, "paste-clipboard");
  auto* asked = new PasteAsked{field->life_, field, GTK_TEXT(g_object_ref(text))};
  gdk_clipboard_read_text_async(gtk_widget_get_clipboard(GTK_WIDGET(text)), nullptr, &AddressField::pasteRead, asked);
}

void AddressField::pasteRead(GObject* clipboard, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PasteAsked> asked(static_cast<PasteAsked*>(data));
  char* got = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr);
  if (got && !asked->life.expired()) {
    AddressField* field = asked->field;
    // The toolkit keeps a pasted text's first line only.
    const char* line = got;
    while (*line && *line != '\n' && *line != '\r') ++line;
    if (field->entry_.takes(field->bytesWith(line - got))) {
      field->pasteRead_ = true;
      g_signal_emit_by_name(asked->text, "paste-clipboard");
      field->pasteRead_ = false;
    }
  }
  g_free(got);
  g_object_unref(asked->text);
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
  dropTail();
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
  drawTail();  // the completion typed over, if any, loses its colours
}

}  // namespace tolva
