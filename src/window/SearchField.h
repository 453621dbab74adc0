#pragma once
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/text.h>

namespace tolva {

// A panel's search field: magnifier, the text with a dimmed prompt while empty, and a clear button while not.
class SearchField : public Gtk::Box {
 public:
  explicit SearchField(const std::string& prompt);
  Gtk::Text& text() { return text_; }
  std::string value() const { return text_.get_text(); }
  void setValue(const std::string& value) { text_.set_text(value); }
  bool clearShown() const { return clear_.get_visible(); }
  void clear() { text_.set_text(""); }

 private:
  Gtk::Image magnifier_;
  Gtk::Text text_;
  Gtk::Button clear_;
};

}  // namespace tolva
