/*
 * Draws an open ring once into a render node and replays that node at a new angle each frame.
 * follow() runs the frame callback exactly while the spinner is both spinning and mapped, and is
 * called whenever either changes. tick() works out the turn from the frame clock and asks for a
 * redraw; snapshot_vfunc() rebuilds the node only when its size or colour differs.
 */
#include "controls/Spinner.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

namespace tolva {

Spinner::Spinner(int size) : size_(size) {
  add_css_class("tolva-spinner");
  set_valign(Gtk::Align::CENTER);
  set_halign(Gtk::Align::CENTER);
  set_can_target(false);
}

// The callback holds a bare pointer to this object, so it has to be removed before the object
// goes.
Spinner::~Spinner() {
  if (ticking_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
  dropRing();
}

void Spinner::dropRing() {
  if (ring_) gsk_render_node_unref(ring_);
  ring_ = nullptr;
}

double Spinner::turnAfter(double seconds) {
  // Written as a negation so that NaN gives 0 as well as zero and negative times.
  if (!(seconds > 0)) return 0;
  // Only the fraction of a turn is kept: 2.125 s / 0.85 s is 2.5 turns, which gives 0.5.
  const double turns = seconds / period;
  return turns - std::floor(turns);
}

void Spinner::set_spinning(bool spinning) {
  if (spinning == spinning_) return;
  spinning_ = spinning;
  follow();
  queue_draw();
}

void Spinner::on_map() {
  Gtk::Widget::on_map();
  follow();
}

void Spinner::on_unmap() {
  // The base call comes first, since it clears the mapped state that follow() reads.
  Gtk::Widget::on_unmap();
  follow();
}

// Turns only while it spins and is on screen; shown again, it starts a new spin.
void Spinner::follow() {
  const bool wanted = spinning_ && get_mapped();
  if (wanted && !ticking_) {
    began_ = 0;
    turn_ = 0;
    ticking_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), &Spinner::tick, this, nullptr);
  } else if (!wanted && ticking_) {
    gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), ticking_);
    ticking_ = 0;
  }
}

int Spinner::tick(GtkWidget*, GdkFrameClock* clock, void* self) {
  auto* spinner = static_cast<Spinner*>(self);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (!spinner->began_) spinner->began_ = now;
  // Measured from the start of the spin rather than added up frame by frame, so late or dropped
  // frames do not slow the turning.
  spinner->turn_ = turnAfter(static_cast<double>(now - spinner->began_) / 1e6);
  spinner->queue_draw();
  return G_SOURCE_CONTINUE;
}

void Spinner::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                            int& natural_baseline) const {
  minimum = natural = size_;
  // -1 tells GTK that the widget has no baseline.
  minimum_baseline = natural_baseline = -1;
}

void Spinner::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (!spinning_) return;
  const double w = get_width(), h = get_height();
  const double side = std::min(w, h);
  if (side <= 2) return;
  const Gdk::RGBA ink = get_style_context()->get_color();
  const double colour[4] = {ink.get_red(), ink.get_green(), ink.get_blue(), ink.get_alpha()};
  // The ink is compared too, so a switch between light and dark redraws the ring.
  const bool same = ring_ && ringSide_ == side && std::equal(colour, colour + 4, ringInk_);
  if (!same) {
    // The arc from three o'clock round clockwise, drawn once for this size and colour.
    dropRing();
    GtkSnapshot* own = gtk_snapshot_new();
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(side), static_cast<float>(side));
    cairo_t* cr = gtk_snapshot_append_cairo(own, &bounds);
    // Half the line width is taken off so the stroke stays inside the square: side 16 gives 8 -
    // 0.7 = 7.3.
    const double r = side / 2 - line / 2;
    cairo_set_line_width(cr, line);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10);
    cairo_set_source_rgba(cr, colour[0], colour[1], colour[2], colour[3]);
    // Cairo's angles grow clockwise because y points down. 0.78 of a circle is 280.8 degrees,
    // leaving a gap of 79.2.
    cairo_arc(cr, side / 2, side / 2, r, 0, arc * 2 * M_PI);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // This frees the snapshot and hands over a reference to the node, which dropRing() gives back.
    // The result is null if nothing was recorded.
    ring_ = gtk_snapshot_free_to_node(own);
    ringSide_ = side;
    std::copy(colour, colour + 4, ringInk_);
  }
  if (!ring_) return;
  GtkSnapshot* raw = snapshot->gobj();
  graphene_point_t middle = GRAPHENE_POINT_INIT(static_cast<float>(w / 2), static_cast<float>(h / 2));
  graphene_point_t corner = GRAPHENE_POINT_INIT(static_cast<float>(-side / 2), static_cast<float>(-side / 2));
  gtk_snapshot_save(raw);
  // The transforms reach the ring in reverse order: its centre is brought to the origin, turned
  // there, then moved to the widget's middle. A turn of 0.25 rotates it by 90 degrees.
  gtk_snapshot_translate(raw, &middle);
  gtk_snapshot_rotate(raw, static_cast<float>(turn_ * 360));
  gtk_snapshot_translate(raw, &corner);
  gtk_snapshot_append_node(raw, ring_);
  gtk_snapshot_restore(raw);
}

}  // namespace tolva
