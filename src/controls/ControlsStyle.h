#pragma once

namespace tolva {

// The look of the app's own controls, put on the display once. Colours come from the palette's named
// colours, so light and dark follow without rebuilding anything.
struct ControlsStyle {
  static void install();
};

}  // namespace tolva
