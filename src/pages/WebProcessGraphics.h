#pragma once
#include <string>
#include <string_view>

typedef struct _WebKitSettings WebKitSettings;

namespace tolva {

// How web processes draw where GL can only run on the processor (no GPU device, or Mesa told to use its
// software rasterizer). There each page's process would composite its layers with GL on the software
// rasterizer: a rasterizer thread per processor core, a compositor, tens of megabytes for the page on
// screen, and more processor time than painting alone. So pages draw without compositing, as browsers do
// when they fall back to software; and GTK, which opens the display in every web process as it starts and
// makes a GL context the engine never draws with, starts there with its GL off. A machine with a GPU
// keeps both as they are.
class WebProcessGraphics {
 public:
  // Call before the first web process starts, while no other thread reads the environment: the processes
  // inherit it. Called before GTK opens the display, it turns GL off in this process's GTK too.
  static void prepareProcesses();
  // The settings of pages being built.
  static void prepareSettings(WebKitSettings* settings);

  // The variable that turns GL off in GTK 4.`minor`, and its value with GL off added to `current`.
  static const char* variable(unsigned minor);
  static std::string withGLOff(unsigned minor, std::string_view current);
};

}  // namespace tolva
