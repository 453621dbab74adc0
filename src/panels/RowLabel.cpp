#include "panels/RowLabel.h"

#include <gtkmm/label.h>

namespace tolva {

Gtk::Label* rowLabel(const std::string& text, const char* cssClass) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  l->set_single_line_mode(true);
  l->add_css_class(cssClass);
  return l;
}

}  // namespace tolva
