#include "window/GlowCapsule.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace tolva {

GlowCapsule::GlowCapsule() {
  signal_map().connect([this] { startTicking(); });
  signal_unmap().connect([this] { stopTicking(); });
}

GlowCapsule::~GlowCapsule() { stopTicking(); }

namespace {
// How often the breath is looked at; it is drawn again only once it has moved a whole point.
constexpr unsigned stepMs = 33;
}  // namespace

void GlowCapsule::startTicking() {
  if (timer_) return;
  started_ = -1;
  // Not a frame callback: the breathing is decoration and must yield to the loop's other work. Below idle
  // priority, a renderer too slow to keep up with it (software drawing) never holds back the window's own
  // updates waiting in the loop, as a tick on every frame would.
  timer_ = g_timeout_add_full(G_PRIORITY_LOW, stepMs, &GlowCapsule::step, this, nullptr);
}

int GlowCapsule::step(void* self) {
  auto* glow = static_cast<GlowCapsule*>(self);
  const gint64 now = g_get_monotonic_time();
  if (glow->started_ < 0) {
    if (glow->get_width() <= 0) return G_SOURCE_CONTINUE;  // the breath starts at a real size
    glow->started_ = now;
  }
  // The glow grows by a few points a second: drawn again only once it has moved by a whole point, so an
  // open field costs a dozen redraws a second rather than every frame.
  const GlowPulse next = GlowPulse::at(static_cast<double>(now - glow->started_) / 1e6);
  if (std::abs(next.scale - glow->pose_.scale) * glow->get_width() < 1) return G_SOURCE_CONTINUE;
  glow->pose_ = next;
  if (Gtk::Widget* holder = glow->get_parent()) holder->queue_draw();
  return G_SOURCE_CONTINUE;
}

void GlowCapsule::stopTicking() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
  started_ = -1;
  pose_ = GlowPulse{};
}

void GlowCapsule::size_allocate_vfunc(int width, int height, int baseline) {
  Gtk::Box::size_allocate_vfunc(width, height, baseline);
  if (width > 0 && (width != breathedWidth_ || height != breathedHeight_)) {
    breathedWidth_ = width;
    breathedHeight_ = height;
    started_ = -1;  // a new size: breathe in again from the start
    pose_ = GlowPulse{};
  }
}

void GlowCapsule::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  // The capsule's drop shadow, round its border box (the drawing starts at the padding's inner edge).
  graphene_rect_t box;
  if (gtk_widget_compute_bounds(GTK_WIDGET(gobj()), GTK_WIDGET(gobj()), &box))
    shadow_.draw(snapshot->gobj(), box, {0, 3, 8, 14, GdkRGBA{0, 0, 0, 0.07f}}, get_scale_factor());
  Gtk::Box::snapshot_vfunc(snapshot);
}

void GlowCapsule::drawGlow(const Glib::RefPtr<Gtk::Snapshot>& snapshot, Gtk::Widget& holder) const {
  auto* self = GTK_WIDGET(const_cast<GlowCapsule*>(this)->gobj());
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(self, holder.gobj(), &bounds)) return;
  GdkRGBA ink;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_get_color(gtk_widget_get_style_context(self), &ink);
  G_GNUC_END_IGNORE_DEPRECATIONS
  ink.alpha = static_cast<float>(GlowPulse::shadowOpacity);
  const auto r = static_cast<float>(GlowPulse::radius);
  // The whole glow swells about the capsule's centre, its blur with it, as a layer scaled whole would.
  glow_.draw(snapshot->gobj(), bounds, {0, 0, r, r, ink}, gtk_widget_get_scale_factor(self),
             static_cast<float>(pose_.scale), static_cast<float>(pose_.opacity));
}

}  // namespace tolva
