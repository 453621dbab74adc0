/*
 * Eases one value towards the wanted end, with a tick callback that advances it by the time
 * between frames, redraws the widget and removes itself once the value rests. The callback holds a
 * bare pointer to this object, so the destructor has to take it off, and the widget must outlive
 * the fade.
 */
#include "window/WidgetFade.h"

#include "controls/Animations.h"

namespace tolva {

WidgetFade::WidgetFade(Gtk::Widget& widget, double seconds) : widget_(widget), seconds_(seconds) {}

WidgetFade::~WidgetFade() { stopTicking(); }

void WidgetFade::stopTicking() {
  if (ticking_) gtk_widget_remove_tick_callback(widget_.gobj(), ticking_);
  ticking_ = 0;
}

void WidgetFade::show(bool shown) {
  // A repeated request is ignored only while a fade runs or when visibility already agrees; if
  // something else changed the visibility, the end state is applied again.
  if (shown == shown_ && (ticking_ || widget_.get_visible() == shown)) return;
  shown_ = shown;
  Gtk::Widget* parent = widget_.get_parent();
  // The parent is asked because a widget that has faded out is hidden, and so is never mapped
  // itself.
  if (!Animations::wanted() || !parent || !parent->get_mapped()) {
    glide_.jump(shown ? 1 : 0);
    stopTicking();
    widget_.set_visible(shown);
    widget_.queue_draw();
    return;
  }
  glide_.ease(shown ? 1 : 0, seconds_, Easing::out());
  widget_.set_visible(true);
  if (!ticking_) {
    // Zero marks a first frame, which has no predecessor to measure from and advances by 1/60
    // second.
    lastFrame_ = 0;
    ticking_ = gtk_widget_add_tick_callback(widget_.gobj(), &WidgetFade::tick, this, nullptr);
  }
  widget_.queue_draw();
}

int WidgetFade::tick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  auto* fade = static_cast<WidgetFade*>(self);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  const double seconds = fade->lastFrame_ ? static_cast<double>(now - fade->lastFrame_) / 1e6 : 1.0 / 60;
  fade->lastFrame_ = now;
  fade->glide_.advance(seconds);
  fade->widget_.queue_draw();
  if (fade->glide_.moving()) return G_SOURCE_CONTINUE;
  fade->ticking_ = 0;
  // A fade turned round midway keeps the same callback, so the latest request decides, not the one
  // that started it.
  fade->widget_.set_visible(fade->shown_);
  return G_SOURCE_REMOVE;
}

}  // namespace tolva
