#pragma once
#include <functional>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/overlay.h>

#include "core/AnimatedValue.h"

namespace tolva {

// One layer of the modal panels: its backdrop and its panel. It comes in by fading from nothing while the
// panel grows from 97 % (about its middle, or its top-right corner when it hangs there), and goes the same
// way back. Going, its widgets leave at once, as they always did; what it last drew fades out in their
// place, so nothing that goes with the panel is drawn again after it. Without the desktop's animations
// both are instant.
class PanelLayer : public Gtk::Overlay {
 public:
  enum class Grow { middle, topEnd, none };
  static constexpr double smallest = 0.97;

  explicit PanelLayer(Grow grow);
  ~PanelLayer() override;

  // The child that grows (the others only fade).
  void setPanel(Gtk::Widget& panel) { panel_ = &panel; }
  void enter();
  // Takes the children out now and fades their last picture; `gone` runs once it has. False when there is
  // nothing to fade (no motion wanted, never drawn): the layer is done at once and `gone` never runs.
  bool leave(std::function<void()> gone);
  bool leaving() const { return leaving_; }
  // 0 absent … 1 in place, as it stands now.
  double progress() const;
  // The fractions of the frames drawn since the last enter or leave, in order (the newest 120).
  const std::vector<double>& drawn() const { return drawn_; }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  struct Piece {
    GskRenderNode* node;
    bool grows;
    graphene_rect_t box;
  };
  static int tick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  void move(double target);
  void stopTicking();
  void dropPieces();
  void paint(GtkSnapshot* snapshot, double fraction);

  Grow grow_;
  Gtk::Widget* panel_ = nullptr;
  AnimatedValue glide_{0};
  bool leaving_ = false;
  std::function<void()> gone_;
  std::vector<Piece> pieces_;  // what the children drew last
  std::vector<double> drawn_;
  guint ticking_ = 0;
  gint64 lastFrame_ = 0;
};

}  // namespace tolva
