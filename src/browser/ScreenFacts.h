#pragma once
#include <string>

namespace tolva {

// One screen as the display server tells it: rectangles in its coordinates (origin at the top left of the
// whole desktop, in logical pixels), the scale it draws at, and what names it.
struct ScreenFacts {
  struct Area {
    double left = 0, top = 0, width = 0, height = 0;
  };
  std::string name;       // the model, else the connector; empty when neither is known
  std::string connector;  // e.g. "eDP-1", "HDMI-1"; empty when unknown
  double scale = 1;
  Area bounds;
  Area workArea;  // without panels and docks; the bounds where the server does not say
};

}  // namespace tolva
