#pragma once
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include "core/AnimatedValue.h"

namespace tolva {

// A widget's fade in and out on its frame clock: a value easing between 0 and 1 that the widget draws
// from. The widget stays shown until a fade out has ended, and is hidden at rest when out. Not on screen
// yet, or with animations off, it takes its end state at once.
class WidgetFade {
 public:
  WidgetFade(Gtk::Widget& widget, double seconds);
  ~WidgetFade();
  WidgetFade(const WidgetFade&) = delete;
  WidgetFade& operator=(const WidgetFade&) = delete;

  void show(bool shown);
  bool shown() const { return shown_; }
  // 0 out … 1 in, as it stands this frame.
  double value() const { return glide_.value(); }

 private:
  static int tick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  void stopTicking();

  Gtk::Widget& widget_;
  double seconds_;
  AnimatedValue glide_;
  bool shown_ = false;
  guint ticking_ = 0;
  gint64 lastFrame_ = 0;
};

}  // namespace tolva
