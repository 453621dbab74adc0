#pragma once

namespace tolva {

class Tab;

// Hears how a tab's page is being viewed: its zoom set to a new factor (1 = 100 %) and its scrolling.
class TabViewListener {
 public:
  virtual ~TabViewListener() = default;
  virtual void zoomChanged(Tab& tab, double factor) = 0;
  // The new vertical offset and how far it moved since the last report.
  virtual void scrolled(Tab& tab, double y, double delta) = 0;
};

}  // namespace tolva
