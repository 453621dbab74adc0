/*
 * Builds a frameless button that fills the width offered, with a symbol and a left-aligned title,
 * and runs the given callback on each click.
 */
#include "strip/FaintRowButton.h"

#include "strip/Symbols.h"

namespace tolva {

FaintRowButton::FaintRowButton(const std::string& icon, const std::string& title, int height, std::function<void()> act) {
  add_css_class("tolva-quiet");
  set_has_frame(false);
  set_hexpand(true);
  set_size_request(-1, height);
  image_.set_from_icon_name(Symbols::iconName(icon));
  image_.set_pixel_size(10);
  // Wider than the 10-pixel symbol, so titles in stacked rows line up.
  image_.set_size_request(15, -1);
  label_.set_text(title);
  label_.set_xalign(0);
  box_.append(image_);
  box_.append(label_);
  set_child(box_);
  signal_clicked().connect(std::move(act));
}

}  // namespace tolva
