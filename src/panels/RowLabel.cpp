#include "panels/RowLabel.h"

#include <gtkmm/label.h>

namespace tolva {

Gtk::Label* rowLabel(const std::string& text, const char* cssClass) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  l->set_single_line_mode(true);
  // A row is as wide as the panel: a long title (a page's, another browser's) ends in "…" instead of
  // widening the list past the window.
  l->set_ellipsize(Pango::EllipsizeMode::END);
  l->add_css_class(cssClass);
  return l;
}

}  // namespace tolva
