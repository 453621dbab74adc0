/*
 * Draws a ring with a quarter left open and turns it by the frame clock. Showing, hiding and
 * set_spinning() all lead to follow(), which adds the tick callback or takes it away. The callback
 * stores the new angle in turn_ and asks for a redraw, and snapshot_vfunc() draws from that angle.
 */
#include "strip/Spinner.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <cmath>

namespace tolva {

Spinner::Spinner(int size) : size_(size) {
  add_css_class("tolva-spinner");
  set_valign(Gtk::Align::CENTER);
  set_halign(Gtk::Align::CENTER);
  set_can_target(false);
}

Spinner::~Spinner() {
  // The callback holds a bare pointer to this object, so it must not outlive it.
  if (ticking_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
}

void Spinner::set_spinning(bool spinning) {
  if (spinning == spinning_) return;
  spinning_ = spinning;
  follow();
  queue_draw();
}

void Spinner::on_map() {
  // The base call comes first because it changes what get_mapped() tells follow(); on_unmap()
  // keeps the same order.
  Gtk::Widget::on_map();
  follow();
}

void Spinner::on_unmap() {
  Gtk::Widget::on_unmap();
  follow();
}

// Turns only while it spins and is on screen.
void Spinner::follow() {
  const bool wanted = spinning_ && get_mapped();
  if (wanted && !ticking_) ticking_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &Spinner::tick, this, nullptr);
  else if (!wanted && ticking_) {
    gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
    ticking_ = 0;
  }
}

int Spinner::tick(GtkWidget*, GdkFrameClock* clock, void* self) {
  auto* spinner = static_cast<Spinner*>(self);
  // Twelve steps a turn: the ring reads as turning, and the window draws a twelfth as often as at every
  // frame while a page loads.
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  // Frame time is in microseconds, so the remainder is the place within the second: 260000 gives
  // 0.26 * 12 = 3.12, floored to 3, a turn of 0.25.
  const double turn = std::floor(static_cast<double>(now % 1000000) / 1e6 * steps) / steps;
  if (turn != spinner->turn_) {
    spinner->turn_ = turn;
    spinner->queue_draw();
  }
  return G_SOURCE_CONTINUE;
}

void Spinner::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                            int& natural_baseline) const {
  minimum = natural = size_;
  minimum_baseline = natural_baseline = -1;
}

void Spinner::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (!spinning_) return;
  const double w = get_width(), h = get_height();
  const double side = std::min(w, h);
  if (side <= 2) return;
  const Gdk::RGBA ink = get_style_context()->get_color();
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
  cairo_t* raw = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
  auto cr = Cairo::make_refptr_for_instance<Cairo::Context>(new Cairo::Context(raw, true));
  // Half the line comes off the radius to keep the stroke inside the box: a side of 28 gives a
  // line of 4 and a radius of 12.
  const double line = std::max(1.5, side / 7), r = side / 2 - line / 2;
  const double start = turn_ * 2 * M_PI;
  cr->set_line_width(line);
  cr->set_line_cap(Cairo::Context::LineCap::ROUND);
  cr->set_source_rgba(ink.get_red(), ink.get_green(), ink.get_blue(), ink.get_alpha());
  cr->arc(w / 2, h / 2, r, start, start + 1.5 * M_PI);
  cr->stroke();
}

}  // namespace tolva
