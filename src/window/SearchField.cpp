/*
 * Lays out icon, text and clear button in a row. The text is the one state: its change signal sets
 * the button's visibility, whether the change came from typing, setValue() or clear().
 */
#include "window/SearchField.h"

namespace tolva {

SearchField::SearchField(const std::string& prompt) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
  add_css_class("tolva-hunt");
  magnifier_.set_from_icon_name("system-search-symbolic");
  magnifier_.add_css_class("tolva-soft");
  text_.set_placeholder_text(prompt);
  text_.set_hexpand(true);
  clear_.set_icon_name("edit-clear-symbolic");
  clear_.set_has_frame(false);
  clear_.add_css_class("tolva-faint");
  // Set by hand, as no change signal comes for the initially empty text.
  clear_.set_visible(false);
  clear_.signal_clicked().connect([this] { clear(); });
  text_.property_text().signal_changed().connect([this] { clear_.set_visible(!text_.get_text().empty()); });
  append(magnifier_);
  append(text_);
  append(clear_);
}

}  // namespace tolva
