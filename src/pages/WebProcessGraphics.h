#pragma once
#include <string>
#include <string_view>

namespace tolva {

// GTK in every web process opens the display as the process starts and makes a GL context there, which the
// engine never draws with: it composites through a display of its own. Where GL can only run on the
// processor, that context is a second start of the software rasterizer and megabytes of each page
// process's memory for nothing, so there the web processes start with GTK's GL off. A machine with a GPU
// keeps everything as it is.
class WebProcessGraphics {
 public:
  // Call after GTK has read its own variables (the display is open) and before the first web process
  // starts: the processes inherit the environment. Sets nothing where a GPU may be used.
  static void prepare();

  // Whether GL here can only run on the processor: Mesa is told to use its software rasterizer
  // (LIBGL_ALWAYS_SOFTWARE, as Mesa reads it), or there is no GPU device this user may open.
  static bool softwareOnly(std::string_view alwaysSoftware, bool gpuDevice);
  // Whether a GPU device this user may open is there: a render node, or NVIDIA's control device.
  static bool gpuDevicePresent();

  // The variable that turns GL off in GTK 4.`minor`, and its value with GL off added to `current`.
  static const char* variable(unsigned minor);
  static std::string withGLOff(unsigned minor, std::string_view current);
};

}  // namespace tolva
