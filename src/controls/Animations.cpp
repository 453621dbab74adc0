/*
 * Reads GTK's animation setting; without default settings to ask, the answer is true.
 */
#include "controls/Animations.h"

#include <gtk/gtk.h>

namespace tolva {

bool Animations::wanted() {
  gboolean enabled = TRUE;
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-enable-animations", &enabled, nullptr);
  return enabled;
}

}  // namespace tolva
