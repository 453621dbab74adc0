#include "controls/Badge.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "controls/DisplayStyle.h"

namespace tolva {

namespace {

// The accent comes from the palette as the widget's colour, so a change of look repaints it.
const char* badgeStyle = ".tolva-badge { color: @tolva_accent; }";

void ring(GtkSnapshot* snapshot, float centre, float diameter, float line, const GdkRGBA& colour) {
  const float r = diameter / 2, reach = r + line;
  graphene_rect_t box = GRAPHENE_RECT_INIT(centre - reach, centre - reach, 2 * reach, 2 * reach);
  cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &box);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, 10);
  gdk_cairo_set_source_rgba(cr, &colour);
  cairo_set_line_width(cr, line);
  // The stroke is centred on the circle that fills its frame, as a shape's stroke is.
  cairo_arc(cr, centre, centre, r, 0, 2 * G_PI);
  cairo_stroke(cr);
  cairo_destroy(cr);
}

}  // namespace

Badge::Badge(int size) : size_(size) {
  DisplayStyle::install(badgeStyle);
  add_css_class("tolva-badge");
  set_can_target(false);
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::CENTER);
}

void Badge::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                          int& natural_baseline) const {
  minimum = natural = size_;
  minimum_baseline = natural_baseline = -1;
}

void Badge::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  GtkSnapshot* raw = snapshot->gobj();
  GdkRGBA accent;
  gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(gobj())), &accent);
  const float size = static_cast<float>(size_);
  const float centre = size / 2;
  // Back to front: the blurred glow ring, the ring, the black core.
  GdkRGBA glow = accent;
  glow.alpha *= 0.35f;
  gtk_snapshot_push_blur(raw, size * 0.08);
  ring(raw, centre, size * 0.78f, size * 0.14f, glow);
  gtk_snapshot_pop(raw);
  GdkRGBA line = accent;
  line.alpha *= 0.85f;
  ring(raw, centre, size * 0.72f, size * 0.07f, line);
  const float core = size * 0.42f;
  graphene_rect_t box = GRAPHENE_RECT_INIT(centre - core / 2, centre - core / 2, core, core);
  GskRoundedRect round;
  gsk_rounded_rect_init_from_rect(&round, &box, core / 2);
  const GdkRGBA black = {0, 0, 0, 1};
  gtk_snapshot_push_rounded_clip(raw, &round);
  gtk_snapshot_append_color(raw, &black, &box);
  gtk_snapshot_pop(raw);
}

}  // namespace tolva
