#pragma once
#include <gtkmm/box.h>

#include "core/GlowPulse.h"
#include "window/CachedShadow.h"

namespace tolva {

// The address capsule's box with the slow breathing glow behind it: a soft shadow in the text colour
// that swells and brightens and settles again while the capsule is on screen. It starts over whenever
// the capsule's size changes. The glow lies under the capsule's own background,
// so the widget that holds the capsule draws it, before its children. The capsule draws its own drop
// shadow too, from an image kept between frames.
class GlowCapsule : public Gtk::Box {
 public:
  GlowCapsule();
  ~GlowCapsule() override;

  bool breathing() const { return timer_ != 0 && started_ >= 0; }
  // The glow as last drawn: it is drawn again once it has moved a whole point (the start pose at first).
  GlowPulse pose() const { return pose_; }
  // Draws the glow around the capsule into the snapshot of `holder`, an ancestor.
  void drawGlow(const Glib::RefPtr<Gtk::Snapshot>& snapshot, Gtk::Widget& holder) const;

 protected:
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void startTicking();
  void stopTicking();
  static int step(void* self);

  unsigned timer_ = 0;
  gint64 started_ = -1;  // monotonic time of the breath's start, in microseconds; -1 until the next step
  int breathedWidth_ = 0, breathedHeight_ = 0;
  GlowPulse pose_;
  // The glow is drawn at rest size and full strength once; each pose scales and fades that image.
  mutable CachedShadow glow_;
  CachedShadow shadow_;
};

}  // namespace tolva
