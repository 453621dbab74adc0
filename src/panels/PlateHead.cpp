/*
 * Lays out a panel's title line, with a close button whose click runs the given callback if there
 * is one.
 */
#include "panels/PlateHead.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace tolva {

PlateHead::PlateHead(const std::string& title, std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL) {
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  label->set_single_line_mode(true);
  label->add_css_class("plate-title");
  label->add_css_class("tolva-plate-title");
  label->set_hexpand(true);
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_icon_name("window-close-symbolic");
  button->add_css_class("flat");
  button->signal_clicked().connect([close = std::move(close)] {
    if (close) close();
  });
  // SettingsPanel takes the first child for the title and the last for the button, so the order
  // matters.
  append(*label);
  append(*button);
  set_margin_top(18);
}

}  // namespace tolva
