/*
 * Builds the three buttons in an inner row and slides that row by giving it a shifted allocation,
 * while the outer box keeps its own place. A slide sets the spring's goal, the tick callback
 * advances the spring and asks for a new allocation, and the allocation reads the offset from it.
 * At rest, the row is either in place or not drawn at all. The window must outlive this widget,
 * which keeps a reference to it.
 */
#include "window/WindowButtons.h"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include "core/InterfaceLanguage.h"

namespace tolva {

WindowButtons::WindowButtons(Gtk::Window& window) : window_(window) {
  row_.add_css_class("tolva-lights");
  row_.set_valign(Gtk::Align::CENTER);
  // The close button's centre sits 26 points from the leading edge.
  row_.set_margin_start(26 - size / 2);
  row_.set_margin_end(14);
  struct Spec {
    Gtk::Button& button;
    const char* style;
    const char* tip;
  } specs[] = {{close_, "close", "Close"}, {minimize_, "minimize", "Minimize"}, {zoom_, "maximize", "Maximize"}};
  for (auto& spec : specs) {
    spec.button.add_css_class(spec.style);
    spec.button.set_has_frame(false);
    // With the row's spacing of 20 - 12 = 8, left edges are 20 apart. The row starts at 26 - 6 =
    // 20, so the centres sit at 26, 46 and 66.
    spec.button.set_size_request(size, size);
    spec.button.set_valign(Gtk::Align::CENTER);
    // Keeps keyboard focus from landing on the window's buttons.
    spec.button.set_focusable(false);
    spec.button.set_tooltip_text(tr(spec.tip));
    row_.append(spec.button);
  }
  close_.signal_clicked().connect([this] { window_.close(); });
  minimize_.signal_clicked().connect([this] { window_.minimize(); });
  zoom_.signal_clicked().connect([this] {
    if (window_.is_maximized()) window_.unmaximize();
    else window_.maximize();
  });
  append(row_);
  window_.property_is_active().signal_changed().connect([this] { follow(); });
  follow();
}

WindowButtons::~WindowButtons() {
  // The callback was given this object as its data, so it must not run after destruction.
  if (ticking_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
}

void WindowButtons::slide(bool away, double distance, bool alongY, bool animated) {
  if (alongY != alongY_) spring_.jump(0);  // the other axis: start from the buttons' place
  alongY_ = alongY;
  away_ = away;
  distance_ = distance;
  const double goal = away ? 1 : 0;
  // An unmapped widget gets no frames to move the spring, so it goes straight to its goal.
  if (!animated || !get_mapped()) spring_.jump(goal);
  else spring_.setTarget(goal);
  if (!spring_.settled()) {
    // Coming back, the row is hidden until now; it has to be drawn from the first frame of the
    // slide.
    row_.set_child_visible(true);
    if (!ticking_) {
      lastFrame_ = 0;
      ticking_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &WindowButtons::tick, this, nullptr);
    }
  } else {
    settle();
  }
  // Needed on the jump path too, where no tick will ask for the new offset to be applied.
  queue_allocate();
}

void WindowButtons::settle() {
  if (ticking_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
  ticking_ = 0;
  row_.set_child_visible(!away_);
}

int WindowButtons::tick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
  auto* lights = static_cast<WindowButtons*>(self);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  const double seconds = lights->lastFrame_ ? static_cast<double>(now - lights->lastFrame_) / 1e6 : 1.0 / 60;
  lights->lastFrame_ = now;
  lights->spring_.advance(seconds);
  lights->queue_allocate();
  if (!lights->spring_.settled()) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE takes the callback off, so the id is only cleared here. Calling
  // settle() would remove it a second time.
  lights->ticking_ = 0;
  lights->row_.set_child_visible(!lights->away_);
  return G_SOURCE_REMOVE;
}

void WindowButtons::size_allocate_vfunc(int width, int height, int baseline) {
  // Halfway through a slide left by 240, the spring is at 0.5 and the offset is (-120, 0); along y
  // it would be (0, -120).
  graphene_point_t by = GRAPHENE_POINT_INIT(static_cast<float>(offsetX()), static_cast<float>(offsetY()));
  // The row gets the full size whatever the offset, so sliding doesn't squeeze the buttons. The
  // allocate call takes ownership of the transform.
  gtk_widget_allocate(GTK_WIDGET(row_.gobj()), width, height, baseline, gsk_transform_translate(nullptr, &by));
}

void WindowButtons::follow() {
  if (window_.is_active()) row_.remove_css_class("resting");
  else row_.add_css_class("resting");
}

}  // namespace tolva
