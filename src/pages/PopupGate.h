#pragma once

namespace tolva {

// Whether a page may open a new window now. The engine already refuses windows opened without a user
// gesture; this keeps one gesture to one window, so a single click cannot open a flood of them.
class PopupGate {
 public:
  // A click or key press of the person reached the page.
  void userActed() { armed_ = true; }
  // The page asks for a window; `automatic` when its settings let it open windows without a gesture.
  bool mayOpen(bool automatic);

 private:
  bool armed_ = false;
};

}  // namespace tolva
