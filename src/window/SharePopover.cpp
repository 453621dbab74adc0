/*
 * Keeps a popover in step with the browser's sharing.url: an address opens it, and losing the
 * address closes it. Closing it by hand clears the address in turn. The box itself is just an
 * anchor of one pixel for the popover to point at.
 */
#include "window/SharePopover.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"

namespace tolva {

SharePopover::SharePopover(Browser& browser) : browser_(browser) {
  add_css_class("share-anchor");
  set_halign(Gtk::Align::END);
  set_valign(Gtk::Align::START);
  set_margin_top(12);
  set_margin_end(12);
  set_size_request(1, 1);

  auto choice = [this](const std::string& title, void (Sharing::*act)()) {
    auto* b = Gtk::make_managed<Gtk::Button>(tr(title));
    b->add_css_class("flat");
    // The choice calls the browser's sharing and leaves the popover alone; it closes when the
    // address is cleared.
    b->signal_clicked().connect([this, act] { (browser_.sharing.*act)(); });
    choices_.append(*b);
  };
  choice("Copy Link", &Sharing::copyLink);
  choice("Email Link", &Sharing::emailLink);
  popover_.set_child(choices_);
  popover_.set_position(Gtk::PositionType::BOTTOM);
  popover_.set_parent(*this);
  popover_.add_css_class("share-popover");
  // Dismissed by a click outside or Escape: the browser stops sharing.
  popover_.signal_closed().connect([this] {
    // Closing because the address was cleared also ends up here; the check avoids setting it a
    // second time.
    if (browser_.sharing.url()) browser_.sharing.url.set(std::nullopt);
  });
  // Tracking this object drops the connection when the anchor is destroyed, so the browser's
  // signal can't call into it afterwards.
  browser_.sharing.url.changed.connect(sigc::track_obj(
      [this](const std::optional<std::string>& url) {
        // An address that arrives while the anchor isn't mapped opens nothing.
        if (url && get_mapped())
          popover_.popup();
        else if (!url && popover_.get_visible())
          popover_.popdown();
      },
      *this));
}

// The popover was attached with set_parent(), so it has to be detached by hand before the anchor
// goes.
SharePopover::~SharePopover() { popover_.unparent(); }

// A popover placed on a plain box is positioned by its parent's allocation.
void SharePopover::size_allocate_vfunc(int width, int height, int baseline) {
  Gtk::Box::size_allocate_vfunc(width, height, baseline);
  popover_.present();
}

}  // namespace tolva
