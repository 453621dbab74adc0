/*
 * A heap-held waiter is shared by a frame-clock handler and a one-second timer. Whichever fires
 * first enters finish, which disarms the other, so the callback runs once.
 */
#include "bench/AfterPaint.h"

#include <gtk/gtk.h>

#include <memory>

namespace tolva {

namespace {

struct Waiting {
  std::function<void()> then;
  GdkFrameClock* clock = nullptr;
  gulong painted = 0;
  guint timeout = 0;
};

// Whichever comes first, the paint or the timeout, runs the callback and ends the other.
void finish(Waiting* waiting) {
  if (waiting->painted) g_signal_handler_disconnect(waiting->clock, waiting->painted);
  if (waiting->timeout) g_source_remove(waiting->timeout);
  g_object_unref(waiting->clock);
  // The callback is moved out and the waiter freed before the call, so nothing here touches the
  // waiter once outside code runs.
  auto then = std::move(waiting->then);
  delete waiting;
  then();
}

}  // namespace

void afterNextPaint(GtkWidget* widget, std::function<void()> then) {
  GdkFrameClock* clock = widget && gtk_widget_get_mapped(widget) ? gtk_widget_get_frame_clock(widget) : nullptr;
  if (!clock) {
    then();
    return;
  }
  auto* waiting = new Waiting{std::move(then), GDK_FRAME_CLOCK(g_object_ref(clock))};
  waiting->painted =
      g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Waiting* w) { finish(w); }), waiting);
  waiting->timeout = g_timeout_add_once(1000, +[](gpointer data) {
    auto* w = static_cast<Waiting*>(data);
    // This source is already ending, so its id is cleared to keep finish from removing it.
    w->timeout = 0;
    finish(w);
  }, waiting);
  gtk_widget_queue_draw(widget);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

}  // namespace tolva
