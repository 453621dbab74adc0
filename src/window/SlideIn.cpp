#include "window/SlideIn.h"

#include <gtk/gtk.h>

namespace tolva {

namespace {
// The people who turned animations off in their desktop settings get the end state at once.
bool animationsWanted() {
  gboolean enabled = TRUE;
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-enable-animations", &enabled, nullptr);
  return enabled;
}
}  // namespace

SlideIn::SlideIn() { set_can_target(false); }

SlideIn::~SlideIn() = default;

void SlideIn::setChild(Gtk::Widget& child) {
  child_ = &child;
  append(child);
  child.set_child_visible(in_);
}

void SlideIn::slide(bool in, double distance, bool alongY, bool animated) {
  in_ = in;
  distance_ = distance;
  alongY_ = alongY;
  const double goal = in ? 1 : 0;
  if (!animated || !get_mapped() || !animationsWanted()) glide_.jump(goal);
  else glide_.spring(goal, Glide::gentle, 0.002);
  set_can_target(in);
  if (glide_.moving()) {
    if (child_) child_->set_child_visible(true);
    steps_.start(GTK_WIDGET(gobj()), [this](double seconds) { return step(seconds); });
  } else {
    settle();
  }
  queue_allocate();
}

void SlideIn::settle() {
  steps_.stop();
  if (child_) child_->set_child_visible(in_);
}

bool SlideIn::step(double seconds) {
  glide_.advance(seconds);
  queue_allocate();
  if (glide_.moving()) return true;
  if (child_) child_->set_child_visible(in_);
  return false;
}

void SlideIn::size_allocate_vfunc(int width, int height, int baseline) {
  if (!child_) return;
  const float by = static_cast<float>(offset());
  graphene_point_t point = alongY_ ? GRAPHENE_POINT_INIT(0.f, by) : GRAPHENE_POINT_INIT(by, 0.f);
  gtk_widget_allocate(GTK_WIDGET(child_->gobj()), width, height, baseline, gsk_transform_translate(nullptr, &point));
}

}  // namespace tolva
