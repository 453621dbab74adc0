#include "window/FadingBox.h"

#include "controls/Animations.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace tolva {

FadingBox::FadingBox(Way way) : Gtk::Box(Gtk::Orientation::VERTICAL, 0), way_(way) { set_visible(false); }

FadingBox::~FadingBox() { stopTicking(); }

void FadingBox::stopTicking() {
  if (ticking_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
  ticking_ = 0;
}

void FadingBox::show(bool shown) {
  if (shown == shown_ && (ticking_ || get_visible() == shown)) return;
  shown_ = shown;
  const bool animations = Animations::wanted();
  // Not on screen yet (or no animations wanted): the end state at once.
  Gtk::Widget* parent = get_parent();
  if (!animations || !parent || !parent->get_mapped()) {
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
    ticking_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &FadingBox::tick, this, nullptr);
  }
  queue_draw();
}

int FadingBox::tick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  auto* entrance = static_cast<FadingBox*>(self);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  const double seconds = entrance->lastFrame_ ? static_cast<double>(now - entrance->lastFrame_) / 1e6 : 1.0 / 60;
  entrance->lastFrame_ = now;
  entrance->glide_.advance(seconds);
  entrance->queue_draw();
  if (entrance->glide_.moving()) return G_SOURCE_CONTINUE;
  entrance->ticking_ = 0;
  entrance->set_visible(entrance->shown_);
  return G_SOURCE_REMOVE;
}

void FadingBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const double p = glide_.value();
  if (p >= 1) {
    drawShadow(snapshot->gobj());
    Gtk::Box::snapshot_vfunc(snapshot);
    return;
  }
  GtkSnapshot* raw = snapshot->gobj();
  const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
  gtk_snapshot_save(raw);
  if (way_ == Way::grow) {
    const float s = static_cast<float>(smallest + (1 - smallest) * p);
    graphene_point_t middle = GRAPHENE_POINT_INIT(w / 2, 0.f), back = GRAPHENE_POINT_INIT(-w / 2, 0.f);
    gtk_snapshot_translate(raw, &middle);
    gtk_snapshot_scale(raw, s, s);
    gtk_snapshot_translate(raw, &back);
  } else {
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
