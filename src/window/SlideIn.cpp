/*
 * Moves one child by a spring that runs between 0 (out) and 1 (in). slide() sets the goal and
 * either jumps there or starts a frame callback; each frame advances the spring and asks for a new
 * allocation, where the offset is applied. At rest the child's visibility follows in_.
 */
#include "window/SlideIn.h"

#include "controls/Animations.h"

#include <gtk/gtk.h>

namespace tolva {

SlideIn::SlideIn() { set_can_target(false); }

SlideIn::~SlideIn() {
  // The callback holds a bare pointer to this object.
  if (ticking_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
}

void SlideIn::setChild(Gtk::Widget& child) {
  child_ = &child;
  append(child);
  child.set_child_visible(in_);
}

void SlideIn::slide(bool in, double distance, bool alongY, bool animated) {
  in_ = in;
  distance_ = distance;
  alongY_ = alongY;
  const double goal = in ? 1 : 0;
  // Without animation, or while unmapped, the child goes straight to its place.
  if (!animated || !get_mapped() || !Animations::wanted()) glide_.jump(goal);
  else glide_.spring(goal, AnimatedValue::gentle, 0.002);
  set_can_target(in);
  if (glide_.moving()) {
    // The child must be visible on its way out too, until the spring rests.
    if (child_) child_->set_child_visible(true);
    if (!ticking_) {
      // Zero marks a first frame, which tick() counts as 1/60 second for want of an earlier time.
      // A slide reversed midway keeps its callback and its last time.
      lastFrame_ = 0;
      ticking_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &SlideIn::tick, this, nullptr);
    }
  } else {
    settle();
  }
  queue_allocate();
}

void SlideIn::settle() {
  if (ticking_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
  ticking_ = 0;
  if (child_) child_->set_child_visible(in_);
}

int SlideIn::tick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  auto* slide = static_cast<SlideIn*>(self);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  const double seconds = slide->lastFrame_ ? static_cast<double>(now - slide->lastFrame_) / 1e6 : 1.0 / 60;
  slide->lastFrame_ = now;
  slide->glide_.advance(seconds);
  slide->queue_allocate();
  if (slide->glide_.moving()) return G_SOURCE_CONTINUE;
  // The same ending as settle(), except that the return value removes the callback.
  slide->ticking_ = 0;
  if (slide->child_) slide->child_->set_child_visible(slide->in_);
  return G_SOURCE_REMOVE;
}

void SlideIn::size_allocate_vfunc(int width, int height, int baseline) {
  if (!child_) return;
  // With a distance of 240 and the spring at 0.25 the child stands at -180. It keeps its full size
  // and is merely shifted.
  const float by = static_cast<float>(offset());
  graphene_point_t point = alongY_ ? GRAPHENE_POINT_INIT(0.f, by) : GRAPHENE_POINT_INIT(by, 0.f);
  gtk_widget_allocate(GTK_WIDGET(child_->gobj()), width, height, baseline, gsk_transform_translate(nullptr, &point));
}

}  // namespace tolva
