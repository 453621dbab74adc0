/*
 * Draws one line of text, cut with an ellipsis where the width runs out. setText() stores the
 * text, copies it onto the GObject and into the accessible label, and queues a redraw. The
 * measured size doesn't depend on the text, so a new title needs no new layout of the pill.
 */
#include "strip/PillTitle.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

namespace tolva {

PillTitle::PillTitle() {
  add_css_class("tolva-pill-title");
  set_hexpand(true);
  // Set from the start, so a lookup under textKey finds an empty string, not null. GObject frees
  // each copy with g_free when it is replaced or the widget is finalized.
  g_object_set_data_full(G_OBJECT(gobj()), textKey, g_strdup(""), g_free);
}

PillTitle::~PillTitle() = default;

void PillTitle::setText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  g_object_set_data_full(G_OBJECT(gobj()), textKey, g_strdup(text_.c_str()), g_free);
  const char* label = text_.c_str();
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
  queue_draw();
}

void PillTitle::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimum_baseline,
                              int& natural_baseline) const {
  minimum_baseline = natural_baseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    // Whatever is left of the pill: the strip gives the pill its width.
    minimum = natural = 0;
    return;
  }
  // One line of the font, whatever the text.
  auto sample = const_cast<PillTitle*>(this)->create_pango_layout("Ag");
  int w = 0, h = 0;
  sample->get_pixel_size(w, h);
  minimum = natural = h;
}

void PillTitle::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const int width = get_width(), height = get_height();
  if (width <= 0 || text_.empty()) return;
  // Made at each drawing, in the font the style gives now.
  auto layout = create_pango_layout(text_);
  layout->set_ellipsize(Pango::EllipsizeMode::END);
  layout->set_single_paragraph_mode(true);
  // Pango measures in units of 1/PANGO_SCALE pixel.
  layout->set_width(width * PANGO_SCALE);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  const Gdk::RGBA color = get_style_context()->get_color();
  GtkSnapshot* raw = snapshot->gobj();
  gtk_snapshot_save(raw);
  // Integer division keeps the offset on whole pixels: a height of 26 and a line of 17 give 4, not
  // 4.5.
  graphene_point_t at = GRAPHENE_POINT_INIT(0, static_cast<float>((height - h) / 2));
  gtk_snapshot_translate(raw, &at);
  gtk_snapshot_append_layout(raw, layout->gobj(), color.gobj());
  gtk_snapshot_restore(raw);
}

}  // namespace tolva
