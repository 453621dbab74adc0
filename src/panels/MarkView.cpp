/*
 * Draws a square site tile, either an icon or a letter on a faint square of the same colour. The
 * setters store state and ask GTK to redraw or resize; snapshot_vfunc() does all the painting from
 * that state. A switch between icon and letter also starts fadeIn(), whose frame callback raises
 * reveal_ from 0 to 1.
 */
#include "panels/MarkView.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>

#include "places/Mark.h"

namespace tolva {

MarkView::MarkView(double size) : size_(size) {
  add_css_class("mark");
  set_overflow(Gtk::Overflow::HIDDEN);
  nameDrawn();
}

// GObject owns the copied string and frees it with g_free when it is replaced or the widget goes.
// To stay true it must be called after any change to icon_ or letter_.
void MarkView::nameDrawn() {
  g_object_set_data_full(G_OBJECT(gobj()), letterKey, g_strdup(icon_ ? "" : letter_.c_str()), g_free);
}

void MarkView::setIcon(const Glib::RefPtr<Gdk::Texture>& icon) {
  // Only a switch between letter and icon fades; replacing one icon by another just redraws.
  bool changedForm = static_cast<bool>(icon) != static_cast<bool>(icon_);
  icon_ = icon;
  nameDrawn();
  if (changedForm) fadeIn();
  queue_draw();
}

void MarkView::setLetter(const std::string& letter) {
  letter_ = letter.empty() ? "\u2022" : letter;
  nameDrawn();
  queue_draw();
}

void MarkView::setDim(bool dim) {
  dim_ = dim;
  queue_draw();
}

void MarkView::setSide(double size) {
  size_ = size;
  queue_resize();
}

void MarkView::fadeIn() {
  // The new form fades in over the shared fade time.
  reveal_ = 0;
  if (tick_) return;
  fadeStart_ = 0;
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    gint64 now = clock->get_frame_time();
    // Zero means not started: the clock is read on the first frame, so a late first frame does not
    // eat into the fade.
    if (!fadeStart_) fadeStart_ = now;
    // Frame times are in microseconds. Halfway, t is 0.5 and reveal_ is 1 - 0.25 = 0.75.
    double t = (now - fadeStart_) / (Mark::fade * 1e6);
    reveal_ = t >= 1 ? 1.0 : 1.0 - std::pow(1.0 - t, 2);  // ease-out
    queue_draw();
    if (t >= 1) {
      tick_ = 0;
      return false;
    }
    return true;
  });
}

void MarkView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                             int& naturalBaseline) const {
  // Rounded up to whole pixels, so 16.5 asks for 17; -1 means no baseline.
  minimum = natural = static_cast<int>(std::ceil(size_));
  minimumBaseline = naturalBaseline = -1;
}

void MarkView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  GtkSnapshot* s = snapshot->gobj();
  const float side = static_cast<float>(size_);
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, side, side);
  GskRoundedRect clip;
  gsk_rounded_rect_init_from_rect(&clip, &bounds, static_cast<float>(Mark::cornerRadius(size_)));

  gtk_snapshot_push_opacity(s, Mark::opacity(dim_) * reveal_);
  gtk_snapshot_push_rounded_clip(s, &clip);
  if (icon_) {
    gtk_snapshot_append_texture(s, icon_->gobj(), &bounds);
  } else {
    Gdk::RGBA ink = get_style_context()->get_color();
    GdkRGBA faint = {ink.get_red_u() / 65535.f, ink.get_green_u() / 65535.f, ink.get_blue_u() / 65535.f,
                     static_cast<float>(Mark::backgroundAlpha)};
    gtk_snapshot_append_color(s, &faint, &bounds);
    auto layout = create_pango_layout(letter_);
    Pango::FontDescription font = layout->get_context()->get_font_description();
    font.set_absolute_size(Mark::letterSize(size_) * PANGO_SCALE);
    font.set_weight(Pango::Weight::MEDIUM);
    layout->set_font_description(font);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    // Centres the letter: 9 pixels wide in a tile of 16, it starts at 3.5.
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>((size_ - w) / 2), static_cast<float>((size_ - h) / 2));
    gtk_snapshot_save(s);
    gtk_snapshot_translate(s, &at);
    GdkRGBA color = {faint.red, faint.green, faint.blue, ink.get_alpha_u() / 65535.f};
    gtk_snapshot_append_layout(s, layout->gobj(), &color);
    gtk_snapshot_restore(s);
  }
  // Two pops match the two pushes, the clip first and then the opacity.
  gtk_snapshot_pop(s);
  gtk_snapshot_pop(s);
}

}  // namespace tolva
