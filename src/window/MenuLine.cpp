/*
 * Lays out an icon and a title in a flat button that acts as a menu entry: the constructor binds
 * it to a named action and its target, then adds handlers for click and pointer.
 */
#include "window/MenuLine.h"

#include <gtkmm/eventcontrollermotion.h>

namespace tolva {

MenuLine::MenuLine(const std::string& title, const Glib::RefPtr<Gdk::Texture>& icon, const std::string& action,
                   const Glib::VariantBase& target) {
  add_css_class("tolva-menu-line");
  set_has_frame(false);
  icon_.add_css_class("tolva-menu-line-icon");
  title_.add_css_class("tolva-menu-line-title");
  icon_.set(icon);
  icon_.set_pixel_size(16);
  icon_.set_valign(Gtk::Align::CENTER);
  title_.set_text(title);
  title_.set_xalign(0);
  title_.set_hexpand(true);
  title_.set_ellipsize(Pango::EllipsizeMode::END);
  title_.set_max_width_chars(40);
  row_.append(icon_);
  row_.append(title_);
  set_child(row_);
  set_hexpand(true);
  set_action_name(action);
  set_action_target_value(target);
  // The menu closes before the action runs, as it does for its own items.
  signal_clicked().connect([this] {
    // Looks up the enclosing popover at click time; a line outside a popover just runs its action.
    if (auto* menu = get_ancestor(GTK_TYPE_POPOVER)) gtk_popover_popdown(GTK_POPOVER(menu->gobj()));
  }, false);
  auto motion = Gtk::EventControllerMotion::create();
  // Pointer and keyboard thus share one highlighted line.
  motion->signal_enter().connect([this](double, double) { grab_focus(); });
  add_controller(motion);
}

}  // namespace tolva
