/*
 * Draws the box's content and its shadow with a scale or shift and an opacity that both follow the
 * fade's value; once that reaches 1, they are drawn plainly.
 */
#include "window/FadingBox.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace tolva {

FadingBox::FadingBox(Way way) : Gtk::Box(Gtk::Orientation::VERTICAL, 0), way_(way) { set_visible(false); }

void FadingBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const double p = fade_.value();
  if (p >= 1) {
    drawShadow(snapshot->gobj());
    Gtk::Box::snapshot_vfunc(snapshot);
    return;
  }
  GtkSnapshot* raw = snapshot->gobj();
  const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
  gtk_snapshot_save(raw);
  if (way_ == Way::grow) {
    // Halfway, p = 0.5 gives a scale of 0.99; the two shifts put its fixed point at the middle of
    // the top edge.
    const float s = static_cast<float>(smallest + (1 - smallest) * p);
    graphene_point_t middle = GRAPHENE_POINT_INIT(w / 2, 0.f), back = GRAPHENE_POINT_INIT(-w / 2, 0.f);
    gtk_snapshot_translate(raw, &middle);
    gtk_snapshot_scale(raw, s, s);
    gtk_snapshot_translate(raw, &back);
  } else {
    // At p = 0.25 a box 40 px high is drawn 30 px above its place.
    graphene_point_t down = GRAPHENE_POINT_INIT(0.f, static_cast<float>(-(1 - p) * h));
    gtk_snapshot_translate(raw, &down);
  }
  gtk_snapshot_push_opacity(raw, p);
  drawShadow(raw);
  Gtk::Box::snapshot_vfunc(snapshot);
  gtk_snapshot_pop(raw);
  gtk_snapshot_restore(raw);
}

void FadingBox::drawShadow(GtkSnapshot* snapshot) {
  Gtk::Widget* content = get_first_child();
  if (!look_ || !content || !content->get_visible()) return;
  graphene_rect_t box;
  if (!gtk_widget_compute_bounds(content->gobj(), GTK_WIDGET(gobj()), &box)) return;
  shadow_.draw(snapshot, box, *look_, get_scale_factor());
}

}  // namespace tolva
