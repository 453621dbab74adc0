/*
 * Turns pull updates into drawn discs. follow() passes the pull and the time to motion_, shows the
 * widget and starts a frame callback, which runs until the motion rests and hides the widget once
 * no disc is left. snapshot_vfunc() asks motion_ for the discs of the current moment and paints
 * them in that order. All three take their time from now() or the frame clock, in seconds on the
 * same time base.
 */
#include "window/PullDisc.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <cmath>

namespace tolva {

namespace {

// A colour of the palette as the window's style knows it now (light or dark).
Gdk::RGBA tone(Gtk::Widget& widget, const char* name) {
  // Falls back to mid grey when the style has no colour of that name.
  Gdk::RGBA colour;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (!widget.get_style_context()->lookup_color(name, colour)) colour.set_rgba(0.5, 0.5, 0.5, 1);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return colour;
}

void source(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::RGBA& colour, double alpha = 1) {
  cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha() * alpha);
}

}  // namespace

PullDisc::PullDisc() {
  add_css_class("tolva-pull");
  set_can_target(false);
  set_hexpand(true);
  set_vexpand(true);
  set_visible(false);
}

double PullDisc::now() const {
  // There is no frame clock until the widget is realized; the monotonic clock stands in, as frame
  // times are on the same microsecond scale.
  auto* clock = gtk_widget_get_frame_clock(const_cast<GtkWidget*>(gobj()));
  return (clock ? gdk_frame_clock_get_frame_time(clock) : g_get_monotonic_time()) / 1e6;
}

void PullDisc::follow(const std::optional<PagePull::Pull>& pull) {
  motion_.follow(pull, now());
  if (!motion_.empty()) set_visible(true);
  animate();
  queue_draw();
}

void PullDisc::animate() {
  // A callback already running picks up the new state, so a second one is never added.
  if (ticking_ || !motion_.moving()) return;
  ticking_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    // Brings the motion up to this frame before moving() is asked; the returned discs aren't
    // needed here.
    motion_.at(clock->get_frame_time() / 1e6);
    queue_draw();
    if (motion_.moving()) return true;
    // Cleared because returning false removes the callback; otherwise animate() would refuse to
    // start again. A disc at rest stays visible, without further frames.
    ticking_ = 0;
    if (motion_.empty()) set_visible(false);
    return false;
  });
}

void PullDisc::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  for (const auto& disc : motion_.at(now())) draw(snapshot, disc);
}

void PullDisc::draw(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const PullDiscMotion::Drawn& disc) {
  const auto& look = disc.look;
  const double opacity = look.opacity;
  if (opacity <= 0.001) return;
  const double scale = look.scale;
  const double radius = side / 2;
  // At offset 0 and a width of 1000, a back disc is centred at x 26 and a forward one at 974.
  const double x = disc.pull.back ? look.offset + radius : get_width() + look.offset - radius;
  const double y = get_height() / 2.0;
  GtkSnapshot* raw = snapshot->gobj();
  // Drawn in the widget's own coordinates, scaled by hand: the disc's box with room for the ring's caps.
  const double reach = (radius + 2) * scale;
  GskRoundedRect round;
  graphene_rect_t box = GRAPHENE_RECT_INIT(static_cast<float>(x - radius * scale), static_cast<float>(y - radius * scale),
                                           static_cast<float>(side * scale), static_cast<float>(side * scale));
  gsk_rounded_rect_init_from_rect(&round, &box, static_cast<float>(radius * scale));
  // The shadow is drawn outside the Cairo group below, so it needs the opacity multiplied in here.
  const GdkRGBA shade{0, 0, 0, static_cast<float>(0.12 * opacity)};
  gtk_snapshot_append_outset_shadow(raw, &round, &shade, 0, 6, 0, 16);
  const Gdk::RGBA base = tone(*this, "tolva_base"), hairline = tone(*this, "tolva_hairline"),
                  ink = tone(*this, "tolva_ink");
  graphene_rect_t paint = GRAPHENE_RECT_INIT(static_cast<float>(x - reach), static_cast<float>(y - reach),
                                             static_cast<float>(2 * reach), static_cast<float>(2 * reach));
  cairo_t* c = gtk_snapshot_append_cairo(raw, &paint);
  // True hands over the reference the snapshot call returned, so the context is released, and the
  // drawing finished, when cr goes.
  auto cr = Cairo::RefPtr<Cairo::Context>(new Cairo::Context(c, true));
  cr->translate(x, y);
  cr->scale(scale, scale);
  // Fill, border, ring and arrow are collected in a group and faded as one; fading each alone
  // would let the lower ones show through the upper.
  cr->push_group();
  cr->arc(0, 0, radius, 0, 2 * M_PI);
  source(cr, base);
  cr->fill();
  // The border lies inside the edge.
  cr->arc(0, 0, radius - 0.5, 0, 2 * M_PI);
  source(cr, hairline);
  cr->set_line_width(1);
  cr->stroke();
  if (look.progress > 0) {
    // From the top, clockwise.
    cr->arc(0, 0, radius - 0.75, -M_PI / 2, -M_PI / 2 + 2 * M_PI * look.progress);
    source(cr, ink);
    cr->set_line_width(1.5);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->stroke();
  }
  // The arrow: a shaft and a head, pointing where the pull leads.
  const double towards = disc.pull.back ? -1 : 1;
  const double half = 6.5, head = 5;
  // For a back pull the tip is at x -6.5 and the head's ends are at x -1.5, 5 above and below.
  cr->move_to(-towards * half, 0);
  cr->line_to(towards * half, 0);
  cr->move_to(towards * half - towards * head, -head);
  cr->line_to(towards * half, 0);
  cr->line_to(towards * half - towards * head, head);
  source(cr, ink, look.arrowOpacity);
  cr->set_line_width(2);
  cr->set_line_cap(Cairo::Context::LineCap::ROUND);
  cr->set_line_join(Cairo::Context::LineJoin::ROUND);
  cr->stroke();
  cr->pop_group_to_source();
  cr->paint_with_alpha(opacity);
}

}  // namespace tolva
