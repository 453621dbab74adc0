/*
 * Paints the style's foreground colour over the whole widget at the strength fade_ gives. show()
 * switches click handling at once, while the colour follows over the fade.
 */
#include "window/Scrim.h"

#include <gtkmm/snapshot.h>

namespace tolva {

Scrim::Scrim() {
  set_visible(false);
  set_can_target(false);
}

void Scrim::show(bool shown) {
  set_can_target(shown);
  fade_.show(shown);
}

void Scrim::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  // The strength multiplies the colour's own alpha: 0.4 in the style, half faded in, paints at
  // 0.2.
  const double p = fade_.value();
  if (p <= 0) return;
  GdkRGBA colour;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(gobj())), &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
  colour.alpha *= static_cast<float>(p);
  graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
  gtk_snapshot_append_color(snapshot->gobj(), &colour, &all);
}

}  // namespace tolva
