/*
 * Drives a motion from GTK's tick callbacks, turning the frame clock's microsecond times into
 * seconds and dropping the callback once the step returns false.
 */
#include "window/FrameSteps.h"

#include <gtk/gtk.h>

namespace tolva {

void FrameSteps::start(GtkWidget* widget, Step step) {
  step_ = std::move(step);
  if (id_) return;
  widget_ = widget;
  lastFrame_ = 0;
  id_ = gtk_widget_add_tick_callback(widget, &FrameSteps::tick, this, nullptr);
}

void FrameSteps::stop() {
  if (id_) gtk_widget_remove_tick_callback(widget_, id_);
  id_ = 0;
}

int FrameSteps::tick(GtkWidget*, GdkFrameClock* clock, void* self) {
  auto* steps = static_cast<FrameSteps*>(self);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  const double seconds = steps->lastFrame_ ? static_cast<double>(now - steps->lastFrame_) / 1e6 : 1.0 / 60;
  steps->lastFrame_ = now;
  if (steps->step_(seconds)) return G_SOURCE_CONTINUE;
  // G_SOURCE_REMOVE makes GTK drop the callback, so the id is cleared here; stop() would otherwise
  // remove it again.
  steps->id_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace tolva
