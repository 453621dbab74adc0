#include "window/Scrim.h"

#include "controls/Animations.h"

#include <gtkmm/snapshot.h>

namespace tolva {

Scrim::Scrim() {
  set_visible(false);
  set_can_target(false);
}

Scrim::~Scrim() { stopTicking(); }

void Scrim::stopTicking() {
  if (ticking_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
  ticking_ = 0;
}

void Scrim::show(bool shown) {
  set_can_target(shown);
  if (shown == shown_ && (ticking_ || get_visible() == shown)) return;
  shown_ = shown;
  Gtk::Widget* parent = get_parent();
  if (!Animations::wanted() || !parent || !parent->get_mapped()) {
    glide_.jump(shown ? 1 : 0);
    stopTicking();
    set_visible(shown);
    queue_draw();
    return;
  }
  glide_.ease(shown ? 1 : 0, seconds, Easing::out());
  set_visible(true);
  if (!ticking_) {
    lastFrame_ = 0;
    ticking_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &Scrim::tick, this, nullptr);
  }
  queue_draw();
}

int Scrim::tick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  auto* scrim = static_cast<Scrim*>(self);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  const double seconds = scrim->lastFrame_ ? static_cast<double>(now - scrim->lastFrame_) / 1e6 : 1.0 / 60;
  scrim->lastFrame_ = now;
  scrim->glide_.advance(seconds);
  scrim->queue_draw();
  if (scrim->glide_.moving()) return G_SOURCE_CONTINUE;
  scrim->ticking_ = 0;
  scrim->set_visible(scrim->shown_);
  return G_SOURCE_REMOVE;
}

void Scrim::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const double p = glide_.value();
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
