/*
 * Lays out a settings row: a column of two labels that takes the spare width, then the control, if
 * one is given.
 */
#include "controls/SettingLine.h"

#include "controls/ControlsStyle.h"

namespace tolva {

SettingLine::SettingLine(const std::string& title, const std::optional<std::string>& detail, Gtk::Widget* control)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 16), title_(title) {
  ControlsStyle::install();
  add_css_class("setting-line");
  set_margin_start(14);
  set_margin_end(14);
  set_margin_top(11);
  set_margin_bottom(11);
  title_.add_css_class("setting-line-title");
  title_.set_wrap(true);
  title_.set_xalign(0);
  texts_.append(title_);
  detail_.add_css_class("setting-line-detail");
  detail_.set_wrap(true);
  detail_.set_xalign(0);
  texts_.append(detail_);
  // The detail label is in the column even when empty, so a later setDetail() can bring it up.
  setDetail(detail.value_or(""));
  texts_.set_hexpand(true);
  texts_.set_valign(Gtk::Align::CENTER);
  append(texts_);
  if (control) {
    control->set_valign(Gtk::Align::CENTER);
    control->set_hexpand(false);
    append(*control);
  }
}

}  // namespace tolva

namespace tolva {

void SettingLine::setDetail(const std::string& detail) {
  detail_.set_text(detail);
  // Hidden when empty, so the column leaves neither a blank line nor its spacing under the title.
  detail_.set_visible(!detail.empty());
}

}  // namespace tolva
