#pragma once
#include <array>
#include <functional>
#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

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
  void hide(Layer layer);
  bool shown(Layer layer) const;
  // Clicks the backdrop of a layer (what a click beside the panel does).
  void clickOutside(Layer layer);

 private:
  struct Slot {
    std::unique_ptr<Gtk::Overlay> root;
    std::unique_ptr<Gtk::Box> backdrop;
    std::unique_ptr<Gtk::Widget> panel;
    std::function<void()> close;
  };
  Gtk::Box empty_;
  void restack();
  std::array<Slot, count> slots_;
};

}  // namespace tolva
