/*
 * Runs one progress value between 0 and 1 and draws the box's children through it. show() sets the
 * goal and starts a frame callback, tick() advances glide_ and asks for a redraw, and
 * snapshot_vfunc() turns the progress into scale, offset and opacity. The motion changes only the
 * drawing; the box's visibility is switched at its ends.
 */
#include "controls/FadingBox.h"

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

void FadingBox::show(bool shown, bool animated) {
  // Nothing to do when the goal is unchanged and a motion is already under way, or the visibility
  // already agrees.
  if (shown == shown_ && (ticking_ || get_visible() == shown)) return;
  shown_ = shown;
  const bool animations = animated && Animations::wanted();
  // Not on screen yet (or no animations wanted): the end state at once.
  Gtk::Widget* parent = get_parent();
  if (!animations || !parent || !parent->get_mapped()) {
    glide_.jump(shown ? 1 : 0);
    stopTicking();
    set_visible(shown);
    queue_draw();
    moved.emit();
    return;
  }
  if (way_ == Way::zoom || way_ == Way::fade) glide_.spring(shown ? 1 : 0, AnimatedValue::quick, 0.005);
  else glide_.ease(shown ? 1 : 0, seconds, Easing::out());
  // Visible during the way out as well, or the fade could not be seen; tick() hides the box at
  // rest.
  set_visible(true);
  if (!ticking_) {
    // Zero marks that no frame has been seen. A change of goal in mid-motion keeps the running
    // callback and its clock.
    lastFrame_ = 0;
    ticking_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &FadingBox::tick, this, nullptr);
  }
  queue_draw();
}

int FadingBox::tick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  auto* entrance = static_cast<FadingBox*>(self);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  // The first frame has no predecessor, so it counts as a sixtieth of a second.
  const double seconds = entrance->lastFrame_ ? static_cast<double>(now - entrance->lastFrame_) / 1e6 : 1.0 / 60;
  entrance->lastFrame_ = now;
  entrance->glide_.advance(seconds);
  entrance->queue_draw();
  if (entrance->glide_.moving()) {
    entrance->moved.emit();
    return G_SOURCE_CONTINUE;
  }
  // Returning G_SOURCE_REMOVE ends the callback, so the id is cleared before moved is emitted: a
  // listener may call show() and start a new one.
  entrance->ticking_ = 0;
  entrance->set_visible(entrance->shown_);
  entrance->moved.emit();
  return G_SOURCE_REMOVE;
}

void FadingBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const double p = progress();
  if (p >= 1) {
    Gtk::Box::snapshot_vfunc(snapshot);
    return;
  }
  GtkSnapshot* raw = snapshot->gobj();
  const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
  gtk_snapshot_save(raw);
  if (way_ == Way::grow || way_ == Way::zoom) {
    const double from = way_ == Way::grow ? smallest : zoomFrom;
    // Halfway through a zoom the scale is 0.97 + 0.03 × 0.5 = 0.985. The two translations around
    // it keep the pivot still: the top edge for grow, the centre for zoom.
    const float s = static_cast<float>(from + (1 - from) * p);
    const float y = way_ == Way::grow ? 0.f : h / 2;
    graphene_point_t middle = GRAPHENE_POINT_INIT(w / 2, y), back = GRAPHENE_POINT_INIT(-w / 2, -y);
    gtk_snapshot_translate(raw, &middle);
    gtk_snapshot_scale(raw, s, s);
    gtk_snapshot_translate(raw, &back);
  } else if (way_ == Way::drop) {
    // At progress 0.25 a box 200 high is drawn 150 above its place.
    graphene_point_t down = GRAPHENE_POINT_INIT(0.f, static_cast<float>(-(1 - p) * h));
    gtk_snapshot_translate(raw, &down);
  }
  gtk_snapshot_push_opacity(raw, p);
  Gtk::Box::snapshot_vfunc(snapshot);
  gtk_snapshot_pop(raw);
  gtk_snapshot_restore(raw);
}

}  // namespace tolva
