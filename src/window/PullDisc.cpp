#include "window/PullDisc.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <cmath>

namespace tolva {

namespace {

// A colour of the palette as the window's style knows it now (light or dark).
Gdk::RGBA tone(Gtk::Widget& widget, const char* name) {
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

void PullDisc::follow(const std::optional<PagePull::Pull>& pull) {
  if (pull) {
    // A pull the other way is a new disc: it comes in afresh.
    if (!drawn_ || drawn_->back != pull->back) present_.jump(0);
    drawn_ = pull;
    present_.ease(1, comeSeconds);
    if (pull->going && going_.target() < 1) going_.ease(1, goSeconds);
    if (!pull->going && going_.target() > 0) going_.jump(0);
    set_visible(true);
  } else {
    present_.ease(0, comeSeconds);
  }
  animate();
  queue_draw();
}

void PullDisc::animate() {
  if (ticking_ || (!present_.moving() && !going_.moving())) return;
  lastFrame_ = 0;
  ticking_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    const double step = lastFrame_ ? (now - lastFrame_) / 1e6 : 0;
    lastFrame_ = now;
    present_.advance(step);
    going_.advance(step);
    queue_draw();
    if (present_.moving() || going_.moving()) return true;
    ticking_ = 0;
    if (present_.value() <= 0) {
      drawn_.reset();
      set_visible(false);
    }
    return false;
  });
}

void PullDisc::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  if (!drawn_) return;
  const auto look = PagePull::discLook(*drawn_, going_.value());
  const double come = present_.value();
  const double opacity = look.opacity * come;
  if (opacity <= 0.001) return;
  // Coming and going, the disc scales from 0.85 of its size.
  const double scale = look.scale * (0.85 + 0.15 * come);
  const double radius = side / 2;
  const double x = drawn_->back ? look.offset + radius : get_width() + look.offset - radius;
  const double y = get_height() / 2.0;
  GtkSnapshot* raw = snapshot->gobj();
  // Drawn in the widget's own coordinates, scaled by hand: the disc's box with room for the ring's caps.
  const double reach = (radius + 2) * scale;
  GskRoundedRect round;
  graphene_rect_t box = GRAPHENE_RECT_INIT(static_cast<float>(x - radius * scale), static_cast<float>(y - radius * scale),
                                           static_cast<float>(side * scale), static_cast<float>(side * scale));
  gsk_rounded_rect_init_from_rect(&round, &box, static_cast<float>(radius * scale));
  const GdkRGBA shade{0, 0, 0, static_cast<float>(0.12 * opacity)};
  gtk_snapshot_append_outset_shadow(raw, &round, &shade, 0, 6, 0, 16);
  const Gdk::RGBA base = tone(*this, "tolva_base"), hairline = tone(*this, "tolva_hairline"),
                  ink = tone(*this, "tolva_ink");
  graphene_rect_t paint = GRAPHENE_RECT_INIT(static_cast<float>(x - reach), static_cast<float>(y - reach),
                                             static_cast<float>(2 * reach), static_cast<float>(2 * reach));
  cairo_t* c = gtk_snapshot_append_cairo(raw, &paint);
  auto cr = Cairo::RefPtr<Cairo::Context>(new Cairo::Context(c, true));
  cr->translate(x, y);
  cr->scale(scale, scale);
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
  const double towards = drawn_->back ? -1 : 1;
  const double half = 6.5, head = 5;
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
