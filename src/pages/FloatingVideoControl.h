#pragma once

namespace tolva {

class Tab;

// The floating video panel as the browser drives it: a tab's playing video floats when the person leaves
// the tab, and stops floating when its tab closes or the space changes.
class FloatingVideoControl {
 public:
  virtual ~FloatingVideoControl() = default;
  // "float.leave": float the playing video of a tab the person leaves.
  virtual bool floatsOnLeave() const = 0;
  virtual void leaveFloat(Tab* leaving, bool automatic) = 0;
  virtual void stopFloating() = 0;
};

}  // namespace tolva
