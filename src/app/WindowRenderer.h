#pragma once
#include <string_view>

namespace tolva {

// Which of GTK's renderers draws the windows. GL on a software rasterizer (a machine or virtual machine
// without a graphics driver) redraws the whole window for every change and costs several times the
// processor of cairo, which redraws only what changed: there the windows draw with cairo, as browsers
// fall back to software compositing. A renderer named in GSK_RENDERER is always kept.
class WindowRenderer {
 public:
  // Call after the display is open and before the first window is shown.
  static void choose();
  // Whether a GL_RENDERER string names a rasterizer that runs on the processor.
  static bool isSoftware(std::string_view glRenderer);
};

}  // namespace tolva
