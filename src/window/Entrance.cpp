/*
 * Animates a box in and out by easing one value between 0 and 1. show() picks the target and
 * starts a frame callback, step() advances the value on each frame, and snapshot_vfunc() turns it
 * into opacity plus a scale or a slide. Only the drawing changes: the transforms leave the box's
 * layout size alone.
 */
#include "window/Entrance.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace tolva {

Entrance::Entrance(Way way) : Gtk::Box(Gtk::Orientation::VERTICAL, 0), way_(way) { set_visible(false); }

Entrance::~Entrance() = default;

void Entrance::show(bool shown) {
  if (shown == shown_ && (steps_.running() || get_visible() == shown)) return;
  shown_ = shown;
  gboolean animations = TRUE;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  // Not on screen yet (or no animations wanted): the end state at once.
  Gtk::Widget* parent = get_parent();
  if (!animations || !parent || !parent->get_mapped()) {
    glide_.jump(shown ? 1 : 0);
    steps_.stop();
    set_visible(shown);
    queue_draw();
    return;
  }
  glide_.ease(shown ? 1 : 0, seconds, Easing::out());
  // Visible while leaving too, so there is something to fade until step() hides it.
  set_visible(true);
  steps_.start(GTK_WIDGET(gobj()), [this](double seconds) { return step(seconds); });
  queue_draw();
}

bool Entrance::step(double seconds) {
  glide_.advance(seconds);
  queue_draw();
  if (glide_.moving()) return true;
  set_visible(shown_);
  return false;
}

void Entrance::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const double p = glide_.value();
  if (p >= 1) {
    Gtk::Box::snapshot_vfunc(snapshot);
    return;
  }
  GtkSnapshot* raw = snapshot->gobj();
  const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
  gtk_snapshot_save(raw);
  if (way_ == Way::grow) {
    const float s = static_cast<float>(smallest + (1 - smallest) * p);
    // Scales about the middle of the top edge: at width 200 and scale 0.9 the left edge lands at
    // 10.
    graphene_point_t middle = GRAPHENE_POINT_INIT(w / 2, 0.f), back = GRAPHENE_POINT_INIT(-w / 2, 0.f);
    gtk_snapshot_translate(raw, &middle);
    gtk_snapshot_scale(raw, s, s);
    gtk_snapshot_translate(raw, &back);
  } else {
    // Starts a full height above its place; at a value of 0.25 a box 40 high sits 30 up.
    graphene_point_t down = GRAPHENE_POINT_INIT(0.f, static_cast<float>(-(1 - p) * h));
    gtk_snapshot_translate(raw, &down);
  }
  gtk_snapshot_push_opacity(raw, p);
  Gtk::Box::snapshot_vfunc(snapshot);
  gtk_snapshot_pop(raw);
  gtk_snapshot_restore(raw);
}

}  // namespace tolva
