/*
 * Eases a fraction from the value shown to a new target on the owner's frame clock and paints it
 * as a clipped bar behind the owner. set stores the target and starts a tick callback, tick moves
 * the shown value and queues a redraw, and draw paints it. The callback holds a bare pointer to
 * this object, so the destructor removes it.
 */
#include "strip/ReadingFill.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <cmath>

namespace tolva {

ReadingFill::ReadingFill(Gtk::Widget& owner) : owner_(owner) {
  // Publishes the address of drawn_, so a reader sees the current value; the destructor clears the
  // entry before that memory goes.
  g_object_set_data(G_OBJECT(owner_.gobj()), drawnKey, &drawn_);
}

ReadingFill::~ReadingFill() {
  // The widget may be gone already when the toolkit destroyed it first.
  GtkWidget* widget = owner_.gobj();
  if (!widget || !G_IS_OBJECT(widget)) return;
  g_object_set_data(G_OBJECT(widget), drawnKey, nullptr);
  if (ticking_) gtk_widget_remove_tick_callback(widget, ticking_);
}

double ReadingFill::easeOut(double from, double to, double elapsed, double duration) {
  // Written as a negation so that a NaN duration also lands on the target.
  if (!(duration > 0) || elapsed >= duration) return to;
  const double t = std::clamp(elapsed / duration, 0.0, 1.0);
  // Fast first, slow at the end: halfway through the time, 1 - 0.5³ = 0.875 of the way is done.
  const double eased = 1 - std::pow(1 - t, 3);
  return from + (to - from) * eased;
}

void ReadingFill::set(double fraction, bool animated) {
  fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  if (fraction == to_ && (ticking_ || shown_ == to_)) return;
  from_ = shown_;
  to_ = fraction;
  // A tick already running takes its next frame as the new start, so a retarget midway eases from
  // the value now shown without a second callback.
  started_ = -1;
  if (!animated || !owner_.get_mapped()) {
    shown_ = to_;
    if (ticking_) gtk_widget_remove_tick_callback(owner_.gobj(), ticking_);
    ticking_ = 0;
    owner_.queue_draw();
    return;
  }
  if (!ticking_) ticking_ = gtk_widget_add_tick_callback(owner_.gobj(), &ReadingFill::tick, this, nullptr);
}

int ReadingFill::tick(GtkWidget*, GdkFrameClock* clock, void* self) {
  auto* fill = static_cast<ReadingFill*>(self);
  const long long now = gdk_frame_clock_get_frame_time(clock);
  if (fill->started_ < 0) fill->started_ = now;
  const double elapsed = static_cast<double>(now - fill->started_) / 1e6;
  fill->shown_ = easeOut(fill->from_, fill->to_, elapsed, seconds);
  fill->owner_.queue_draw();
  // easeOut returns the target itself once the time is up, so this exact comparison does end the
  // ease.
  if (fill->shown_ != fill->to_) return G_SOURCE_CONTINUE;
  fill->ticking_ = 0;
  return G_SOURCE_REMOVE;
}

void ReadingFill::draw(const Glib::RefPtr<Gtk::Snapshot>& snapshot, bool visible) const {
  const float width = static_cast<float>(owner_.get_width()), height = static_cast<float>(owner_.get_height());
  drawn_ = visible && width > 0 && height > 0 ? shown_ : 0;
  if (drawn_ <= 0) return;
  GtkSnapshot* raw = snapshot->gobj();
  GskRoundedRect outline;
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
  gsk_rounded_rect_init_from_rect(&outline, &bounds, static_cast<float>(radius));
  gtk_snapshot_push_rounded_clip(raw, &outline);
  // The widget's own text colour: the ink of the light or dark look.
  GdkRGBA ink = *owner_.get_style_context()->get_color().gobj();
  ink.alpha = static_cast<float>(opacity);
  graphene_rect_t fill = GRAPHENE_RECT_INIT(0, 0, width * static_cast<float>(shown_), height);
  if (gtk_widget_get_direction(const_cast<GtkWidget*>(owner_.gobj())) == GTK_TEXT_DIR_RTL)
    fill.origin.x = width - fill.size.width;  // it grows from the leading edge
  gtk_snapshot_append_color(raw, &ink, &fill);
  gtk_snapshot_pop(raw);
}

}  // namespace tolva
