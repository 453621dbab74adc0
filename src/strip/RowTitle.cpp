/*
 * Draws the label as usual, or, while fading, records its text once and replays it through clips
 * of falling opacity. The fade ends before the label's trailing edge and leaves an empty stretch
 * there. setFading switches between the two and queues a redraw.
 */
#include "strip/RowTitle.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

namespace tolva {

RowTitle::RowTitle(const std::string& text) : Gtk::Label(text) {
  set_ellipsize(Pango::EllipsizeMode::END);
  set_xalign(0);
  set_hexpand(true);
  set_width_chars(1);
}

void RowTitle::setFading(bool fading) {
  if (fading_ == fading) return;
  fading_ = fading;
  queue_draw();
}

void RowTitle::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (!fading_) {
    Gtk::Label::snapshot_vfunc(snapshot);
    return;
  }
  // The text drawn once, then laid down in one-point strips: whole up to the fade, each strip of the fade
  // fainter than the one before, nothing after it.
  GtkSnapshot* own = gtk_snapshot_new();
  // Calls the stock label's drawing through its class, into a separate snapshot, to get the text
  // as a node that can be appended many times.
  auto* label = static_cast<GtkWidgetClass*>(g_type_class_peek(GTK_TYPE_LABEL));
  label->snapshot(GTK_WIDGET(gobj()), own);
  GskRenderNode* text = gtk_snapshot_free_to_node(own);
  // Nothing was drawn, as with an empty text.
  if (!text) return;
  GtkSnapshot* raw = snapshot->gobj();
  const float height = static_cast<float>(get_height());
  // At width 200 the fade runs from 158 to 174; below 42 the start stays at 0.
  const double width = get_width(), start = std::max(0.0, width - clear - fade);
  const double end = std::max(0.0, width - clear);
  graphene_rect_t whole = GRAPHENE_RECT_INIT(-1000.f, -1000.f, static_cast<float>(start) + 1000.f, height + 2000.f);
  gtk_snapshot_push_clip(raw, &whole);
  gtk_snapshot_append_node(raw, text);
  gtk_snapshot_pop(raw);
  for (double x = start; x < end; x += 1) {
    const double step = std::min(1.0, end - x);
    // Taken at the strip's middle: 1 - 0.5 / 16, about 0.97, for the first.
    const double opacity = 1 - (x + step / 2 - start) / fade;
    graphene_rect_t strip = GRAPHENE_RECT_INIT(static_cast<float>(x), -1000.f, static_cast<float>(step), height + 2000.f);
    gtk_snapshot_push_clip(raw, &strip);
    gtk_snapshot_push_opacity(raw, std::clamp(opacity, 0.0, 1.0));
    gtk_snapshot_append_node(raw, text);
    gtk_snapshot_pop(raw);
    gtk_snapshot_pop(raw);
  }
  gsk_render_node_unref(text);
}

}  // namespace tolva
