#include "window/MenuBarFocus.h"

#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include <memory>

namespace tolva {

namespace {

bool menuOpen(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) return true;
    if (menuOpen(child)) return true;
  }
  return false;
}

bool onBar(GtkWidget* widget, GtkWidget* bar) { return widget == bar || gtk_widget_is_ancestor(widget, bar); }

// The widget that last had the keyboard outside the bar; let go of when it is freed.
struct Last {
  GtkWidget* widget = nullptr;
  void set(GtkWidget* now) {
    if (widget == now) return;
    if (widget) g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
    widget = now;
    if (widget) g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
  }
  ~Last() { set(nullptr); }
};

}  // namespace

void MenuBarFocus::watch(Gtk::Window& window, Gtk::Widget& menuBar) {
  auto last = std::make_shared<Last>();
  GtkWidget* bar = menuBar.gobj();
  window.property_focus_widget().signal_changed().connect([&window, bar, last] {
    Gtk::Widget* focus = window.get_focus();
    if (!focus) return;
    if (!onBar(focus->gobj(), bar)) {
      last->set(focus->gobj());
      return;
    }
    // On the bar: fine while one of its menus is open (the keyboard walks the menus). Looked at once the
    // closing is over, as a menu that opens passes the keyboard on from its title; ahead of the next frame,
    // so drawing on a slow renderer never leaves the keys typed meanwhile with the bar.
    Glib::signal_idle().connect_once(sigc::track_obj([&window, bar, last] {
      Gtk::Widget* now = window.get_focus();
      if (!now || !onBar(now->gobj(), bar) || menuOpen(bar)) return;
      GtkWidget* back = last->widget;
      if (back && gtk_widget_get_root(back) == GTK_ROOT(window.gobj()) && gtk_widget_get_mapped(back))
        gtk_widget_grab_focus(back);
    }, window), Glib::PRIORITY_HIGH_IDLE);
  });
}

}  // namespace tolva
