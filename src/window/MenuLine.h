#pragma once
#include <string>

#include <gdkmm/texture.h>
#include <glibmm/variant.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace tolva {

// A page line of a menu with its site's icon beside the title. The toolkit's own menu items draw no icon
// next to a label, so such a line stands in a menu as a custom child; it runs its action with its target and
// closes the menu as an ordinary item does, and takes the keyboard focus when the pointer is over it.
class MenuLine : public Gtk::Button {
 public:
  MenuLine(const std::string& title, const Glib::RefPtr<Gdk::Texture>& icon, const std::string& action,
           const Glib::VariantBase& target);

 private:
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Image icon_;
  Gtk::Label title_;
};

}  // namespace tolva
