#pragma once
#include <array>
#include <functional>
#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <list>
#include <optional>

#include "controls/FadingBox.h"

namespace tolva {

// The modal panels in front of everything. Seven layers in a fixed order (a later one in front); any
// number may be up at once. Most sit on a dim backdrop that closes them when clicked.
class Panels : public Gtk::Overlay {
 public:
  enum class Layer { history, downloads, settings, bookmarks, welcome, passwords, review };
  static constexpr int count = 7;

  Panels();
  // Shows `panel` in its layer (replacing what was there), with the layer's backdrop and close action.
  // Each opening brings a fresh panel; the layer owns it until it is hidden.
  void show(Layer layer, std::unique_ptr<Gtk::Widget> panel, std::function<void()> close);
  // A layer with a motion of its own leaves with it; `kept` (what the leaving panel still uses) is held
  // until the panel is gone. `atOnce` takes it away without the motion.
  void hide(Layer layer, std::shared_ptr<void> kept = nullptr, bool atOnce = false);
  bool shown(Layer layer) const;
  // Clicks the backdrop of a layer (what a click beside the panel does).
  void clickOutside(Layer layer);
  // How far a layer that comes and goes with a motion stands this frame, 0 out … 1 in, also while it
  // leaves; none when it is not there.
  std::optional<double> entrance(Layer layer) const;

 private:
  struct Slot {
    std::shared_ptr<void> kept;  // first, so it goes after the panel
    Layer layer = Layer::history;
    std::unique_ptr<Gtk::Overlay> root;
    std::unique_ptr<Gtk::Box> backdrop;
    // The settings panel grows and fades in it, the whole layer fading; the welcome fades out in it.
    std::unique_ptr<FadingBox> entrance;
    std::unique_ptr<Gtk::Widget> panel;
    std::function<void()> close;
  };
  Gtk::Box empty_;
  void restack();
  std::array<Slot, count> slots_;
  // Layers on their way out: drawn, never clicked, gone when their motion ends.
  std::list<Slot> leaving_;
};

}  // namespace tolva
