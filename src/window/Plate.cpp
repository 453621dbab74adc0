/*
 * Stacks a header, a body and a bottom strip in a clipped vertical box. Content and foot are
 * appended to what is there, so a second call adds below the first instead of replacing it. The
 * close button only runs the callback given; the plate doesn't remove itself.
 */
#include "window/Plate.h"

#include "core/InterfaceLanguage.h"
#include "window/Rule.h"

namespace tolva {

Plate::Plate(const std::string& title, int width, std::function<void()> close)
    : Gtk::Box(Gtk::Orientation::VERTICAL), title_(title), onClose_(std::move(close)) {
  add_css_class("tolva-plate");
  // The width is a minimum, and the height follows the content.
  set_size_request(width, -1);
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::CENTER);
  set_overflow(Gtk::Overflow::HIDDEN);
  title_.add_css_class("tolva-plate-title");
  title_.set_hexpand(true);
  title_.set_xalign(0);
  close_.set_icon_name("window-close-symbolic");
  close_.set_has_frame(false);
  close_.set_tooltip_text(tr("Done   esc"));
  close_.signal_clicked().connect([this] {
    if (onClose_) onClose_();
  });
  header_.append(title_);
  header_.append(close_);
  header_.set_margin_start(22);
  header_.set_margin_end(22);
  header_.set_margin_top(18);
  header_.set_margin_bottom(14);
  body_.set_margin_start(22);
  body_.set_margin_end(22);
  // Without a foot the strip is 20 pixels of empty space under the body.
  bottom_.set_size_request(-1, 20);
  append(header_);
  append(body_);
  append(bottom_);
}

void Plate::setContent(Gtk::Widget& content) { body_.append(content); }

void Plate::setFoot(Gtk::Widget& foot) {
  // Drops the 20 pixel minimum, since the foot brings its own margins. The rule goes in without
  // side margins and so spans the plate, while the foot is inset by 22 like the body.
  bottom_.set_size_request(-1, -1);
  auto* rule = Gtk::make_managed<Rule>(0);
  rule->set_margin_top(18);
  bottom_.append(*rule);
  foot.set_margin_start(22);
  foot.set_margin_end(22);
  foot.set_margin_top(14);
  foot.set_margin_bottom(14);
  bottom_.append(foot);
}

}  // namespace tolva
