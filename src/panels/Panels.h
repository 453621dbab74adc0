#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

namespace tolva {

class PanelLayer;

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
  ~Panels() override;

  // How each layer on screen comes or goes: its name, whether it is going, where it stands (0 absent … 1 in
  // place) and the fractions it drew since it began to come or go; then the last layer of each kind that
  // went (at 0), with the fractions it drew going.
  struct Motion {
    std::string layer;
    bool leaving = false;
    double now = 0;
    std::vector<double> drawn;
  };
  std::vector<Motion> motion() const;
  static const char* name(Layer layer);

 protected:
  // The layer group itself takes no pointer: only its panels and backdrops do. While a panel fades out
  // over the page, the page under it takes the pointer at once.
  bool contains_vfunc(double, double) const override { return false; }

 private:
  struct Slot {
    std::unique_ptr<PanelLayer> root;
    std::unique_ptr<Gtk::Box> backdrop;
    std::unique_ptr<Gtk::Widget> panel;
    std::function<void()> close;
  };
  Gtk::Box empty_;
  void restack();
  std::array<Slot, count> slots_;
  // Layers fading out after their panel went, each in its layer's place.
  std::array<std::unique_ptr<PanelLayer>, count> leaving_;
  std::array<std::optional<std::vector<double>>, count> gone_;
};

}  // namespace tolva
