/*
 * Hosts the current page in frame_ and stacks three cross-fading layers over it: the cover, the
 * floating note and, topmost, the failure page. host() moves a page in, transparent if it hasn't
 * painted yet, and fadeIn() then brings it up. The page is held weakly in wanted_, so it may be
 * destroyed, or moved to another container, without the stage being told. The setters switch each
 * layer on its own.
 */
#include "window/Stage.h"

#include <algorithm>

#include "core/InterfaceLanguage.h"
#include "window/Palette.h"

namespace tolva {

Gtk::Revealer& Stage::fader(Gtk::Revealer& revealer, int ms) {
  revealer.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
  revealer.set_transition_duration(ms);
  revealer.set_hexpand(true);
  revealer.set_vexpand(true);
  revealer.set_reveal_child(false);
  // A hidden layer still covers the stage, so it must let clicks through to the page.
  revealer.set_can_target(false);
  return revealer;
}

Stage::Stage() {
  set_hexpand(true);
  set_vexpand(true);
  set_overflow(Gtk::Overflow::HIDDEN);
  frame_.set_hexpand(true);
  frame_.set_vexpand(true);
  set_child(frame_);

  // The cover fills the stage from its top-left corner; what overflows is cut off. Clicks pass through.
  coverPicture_.set_content_fit(Gtk::ContentFit::COVER);
  coverPicture_.set_halign(Gtk::Align::FILL);
  coverPicture_.set_valign(Gtk::Align::FILL);
  coverPicture_.set_can_shrink(true);
  // fader() returns the revealer, so the child can be set in the same statement.
  fader(cover_, 200).set_child(coverPicture_);
  cover_.add_css_class("tolva-sleep-cover");
  add_overlay(cover_);

  floatingNote_.set_text(tr("This page is playing in the floating window."));
  floatingNote_.add_css_class("tolva-floating");
  floatingNote_.set_hexpand(true);
  floatingNote_.set_vexpand(true);
  fader(floating_, static_cast<int>(Palette::fade * 1000)).set_child(floatingNote_);
  add_overlay(floating_);

  fader(failure_, static_cast<int>(Palette::fade * 1000));
  add_overlay(failure_);
}

Stage::~Stage() {
  // The fade's callback uses this object and must not outlive it.
  if (fadeTick_) remove_tick_callback(fadeTick_);
  follow(nullptr);
}

void Stage::follow(GtkWidget* page) {
  if (wanted_ == page) return;
  // GObject would null wanted_ at the old page's end even if it named another page by then, so the
  // old registration goes first.
  if (wanted_) g_object_remove_weak_pointer(G_OBJECT(wanted_), reinterpret_cast<gpointer*>(&wanted_));
  wanted_ = page;
  if (wanted_) g_object_add_weak_pointer(G_OBJECT(wanted_), reinterpret_cast<gpointer*>(&wanted_));
}

Gtk::Widget* Stage::hosted() const { return wanted_ ? Glib::wrap(wanted_) : nullptr; }

void Stage::host(Gtk::Widget* page, bool unpainted) {
  GtkWidget* raw = page ? page->gobj() : nullptr;
  // The parent is compared as well: a page still wanted but moved to another container is fetched
  // back.
  if (raw == wanted_ && (!page || page->get_parent() == &frame_)) return;
  // Needs wanted_ as it was, so it comes before follow(). A page that another container has taken
  // is left there.
  if (wanted_ && gtk_widget_get_parent(wanted_) == GTK_WIDGET(frame_.gobj())) frame_.remove(*Glib::wrap(wanted_));
  follow(raw);
  if (!page) return;
  if (auto* parent = page->get_parent(); parent && parent != &frame_) {
    // Only plain containers ever hold a page besides the stage (the floating panel, a little window).
    if (auto* box = dynamic_cast<Gtk::Box*>(parent)) box->remove(*page);
    else page->unparent();
  }
  page->set_hexpand(true);
  page->set_vexpand(true);
  // Opacity rather than visibility hides an unpainted page, so it stays mapped and has its size
  // while it waits for fadeIn().
  page->set_opacity(unpainted ? 0 : 1);
  frame_.append(*page);
}

void Stage::fadeIn() {
  // Nothing to do without a page or with one already opaque.
  if (!wanted_ || gtk_widget_get_opacity(wanted_) >= 1) return;
  if (fadeTick_) remove_tick_callback(fadeTick_);
  gint64 start = 0;
  fadeTick_ = add_tick_callback([this, start](const Glib::RefPtr<Gdk::FrameClock>& clock) mutable {
    // Time counts from the first frame, so a late start doesn't skip part of the fade.
    if (!start) start = clock->get_frame_time();
    // Held at 1: past the end the curve would turn back and leave the page a little transparent.
    double t = std::min(1.0, static_cast<double>(clock->get_frame_time() - start) / (Palette::fade * 1e6));
    // Quick at first, then slowing: after 70 of the 140 milliseconds t is 0.5 and the opacity
    // 0.75. wanted_ is tested again because the page can go during the fade.
    if (wanted_) gtk_widget_set_opacity(wanted_, 1 - (1 - t) * (1 - t));
    if (t < 1 && wanted_) return true;
    fadeTick_ = 0;
    return false;
  });
}

void Stage::setCover(const Glib::RefPtr<Gdk::Texture>& picture) {
  // With no picture the old one stays in place, so that it can be seen fading out.
  if (picture) coverPicture_.set_paintable(picture);
  cover_.set_reveal_child(static_cast<bool>(picture));
}

void Stage::setFloating(bool floating) {
  // While shown, the note takes the clicks instead of the page beneath.
  floating_.set_can_target(floating);
  floating_.set_reveal_child(floating);
}

void Stage::setFailure(const std::optional<FailurePage::Failure>& failure) {
  // The same failure again keeps the page already built.
  if (failure == shownFailure_) return;
  shownFailure_ = failure;
  if (!failure) {
    // The failure page stays as the revealer's child so that it can fade out, but it stops taking
    // clicks at once.
    failure_.set_reveal_child(false);
    failure_.set_can_target(false);
    return;
  }
  // Built anew for each different failure; set_child() below replaces the previous one. The
  // callbacks are looked up on use, so onRetry and onEdit may be assigned later.
  trouble_ = Gtk::make_managed<FailurePage>(
      *failure,
      [this] {
        if (onRetry) onRetry();
      },
      [this] {
        if (onEdit) onEdit();
      });
  failure_.set_child(*trouble_);
  failure_.set_can_target(true);
  failure_.set_reveal_child(true);
}

}  // namespace tolva
