#pragma once
#include <functional>
#include <optional>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "browser/gestures/FloatGeometry.h"
#include "browser/gestures/FloatGestures.h"

namespace tolva {

// The small undecorated window a floating video plays in, above other windows and on every workspace
// (X11; Wayland lets a program do neither). The tab's page view is moved in as it is, never reloaded.
// Over it lie the controls that show while the pointer is inside (close, back to the tab, 15 s back,
// play/pause, 15 s ahead, a progress line) and the gestures that move, resize, scale and throw it.
class FloatPanel : public Gtk::Window {
 public:
  struct Hooks {
    std::function<void()> close;
    std::function<void()> back;
    std::function<void(std::function<void(bool playing)>)> playPause;
    std::function<void(double seconds)> skip;
    std::function<void(std::function<void(double fraction, bool playing)>)> progress;
    // Where the last panel was ("" none) and where to keep this one's frame.
    std::function<std::string()> savedFrame;
    std::function<void(const std::string&)> saveFrame;
  };

  FloatPanel(Gtk::Widget& page, Hooks hooks);
  ~FloatPanel() override;

  // Saves the frame, lets the page view go (it is left without a parent) and hides.
  void release();
  bool holds(const Gtk::Widget& page) const;
  bool playing() const { return playing_; }
  double progress() const { return progress_; }
  // The frame on the screen; none where the desktop does not tell (Wayland).
  std::optional<FloatGeometry::Rect> frame() const;

 private:
  void build();
  void keepAbove();
  void placeAt(double x, double y);
  void resizeTo(const FloatGeometry::Rect& frame);
  std::vector<FloatGeometry::Rect> visibleFrames() const;
  std::optional<FloatGeometry::Rect> mainVisibleFrame() const;
  void reveal(bool near);
  void showPlaying(bool playing);
  void tick();
  void toss(const FloatGestures::Toss& toss);
  void saveFrame();

  Hooks hooks_;
  Gtk::Widget* page_ = nullptr;
  Gtk::Overlay root_;
  Gtk::Box pageBox_;
  Gtk::Overlay controls_;
  Gtk::Box catcher_;
  Gtk::Box scrim_;
  Gtk::Button close_, back_, rewind_, pause_, forward_;
  Gtk::Box middle_{Gtk::Orientation::HORIZONTAL, 16};
  Gtk::DrawingArea line_;
  bool near_ = false;
  bool playing_ = true;
  double progress_ = 0;
  FloatGeometry::Rect initial_;
  // The drag under way: the frame and pointer at its start, and whether it resizes from the grip.
  std::optional<FloatGeometry::Rect> origin_;
  bool stretching_ = false;
  FloatGestures gestures_;
  double lastZoom_ = 1;
  guint glide_ = 0;
  sigc::connection ticker_;
  bool released_ = false;
};

}  // namespace tolva
