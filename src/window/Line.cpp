/*
 * Builds a row from a wrapping text column and a control the caller supplies; the column takes the
 * spare width, which pushes the control to the right edge.
 */
#include "window/Line.h"

namespace tolva {

Line::Line(const std::string& title, const std::optional<std::string>& detail, Gtk::Widget& control)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 16), title_(title) {
  set_margin_start(14);
  set_margin_end(14);
  set_margin_top(11);
  set_margin_bottom(11);
  title_.add_css_class("tolva-line-title");
  title_.set_wrap(true);
  title_.set_xalign(0);
  texts_.append(title_);
  // Without a detail the label is never appended, so the title alone is centred.
  if (detail) {
    detail_.set_text(*detail);
    detail_.add_css_class("tolva-line-detail");
    detail_.set_wrap(true);
    // The four-line limit takes effect only with both wrapping and ellipsizing on.
    detail_.set_lines(4);
    detail_.set_ellipsize(Pango::EllipsizeMode::END);
    detail_.set_xalign(0);
    texts_.append(detail_);
  }
  texts_.set_hexpand(true);
  texts_.set_valign(Gtk::Align::CENTER);
  control.set_valign(Gtk::Align::CENTER);
  control.set_hexpand(false);
  append(texts_);
  append(control);
}

}  // namespace tolva
