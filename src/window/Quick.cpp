/*
 * A button that picks its tint by style class and runs its callback on a click, if it has one.
 */
#include "window/Quick.h"

namespace tolva {

Quick::Quick(const std::string& title, const std::string& tint, std::function<void()> act)
    : Gtk::Button(title), act_(std::move(act)) {
  add_css_class("tolva-quick");
  add_css_class("tolva-tint-" + tint);
  set_has_frame(false);
  signal_clicked().connect([this] {
    if (act_) act_();
  });
}

}  // namespace tolva
