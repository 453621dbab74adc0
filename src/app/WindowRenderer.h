#pragma once
#include <string_view>

namespace tolva {

// Which of GTK's renderers draws the windows. GL on a software rasterizer (a machine or virtual machine
// without a graphics driver) redraws the whole window for every change and costs several times the
// processor of cairo, which redraws only what changed: there the windows draw with cairo, as browsers
// fall back to software compositing. A renderer named in GSK_RENDERER is always kept.
class WindowRenderer {
 public:
  enum class Choice { Keep, Cairo, Probe };

  // Call after the display is open and before the first window is shown.
  static void choose();
  // What to do before the first window, from GSK_RENDERER and whether GL here can only be software: keep
  // the named renderer, draw with cairo, or ask the display's GL which rasterizer it runs on. Where no GPU
  // device is there, asking would only load the software rasterizer (megabytes of it, and a GL context) to
  // hear so.
  static Choice decide(std::string_view namedRenderer, bool softwareGL);
  // Whether GTK in this process can do without GL altogether: GL could only be software here and the windows
  // draw with cairo (none named, or cairo named). Else GTK loads the software rasterizer as it opens the
  // display, only to pick a visual.
  static bool withoutGL(std::string_view namedRenderer, bool softwareGL);
  // Whether a GL_RENDERER string names a rasterizer that runs on the processor.
  static bool isSoftware(std::string_view glRenderer);
};

}  // namespace tolva
