#include "strip/DeferredRemoval.h"

#include <glibmm/main.h>
#include <gtkmm/widget.h>

namespace tolva {

void DeferredRemoval::remove(Gtk::Widget& child) {
  GtkWidget* raw = child.gobj();
  GtkWidget* parent = gtk_widget_get_parent(raw);
  if (!parent) return;
  // Both are held, so either may be destroyed meanwhile; only a child still in that container leaves it.
  g_object_ref(raw);
  g_object_ref(parent);
  Glib::signal_idle().connect_once(
      [raw, parent] {
        if (gtk_widget_get_parent(raw) == parent) gtk_widget_unparent(raw);
        g_object_unref(parent);
        g_object_unref(raw);
      },
      Glib::PRIORITY_HIGH_IDLE);
}

}  // namespace tolva
