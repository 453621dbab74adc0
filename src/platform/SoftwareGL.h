#pragma once
#include <filesystem>
#include <string_view>

namespace tolva {

// Whether GL on this machine can only run on the processor: Mesa is told to use its software rasterizer
// (LIBGL_ALWAYS_SOFTWARE, read as Mesa reads it), or no GPU device this user may open is there. Both the
// windows and the pages' processes draw differently there, and finding it out must not load a GL driver.
class SoftwareGL {
 public:
  // Decided once, from the environment and the devices, on first use.
  static bool here();
  static bool decide(std::string_view alwaysSoftware, bool gpuDevice);
  // A render node in `devices` this user may open, or NVIDIA's control device.
  static bool gpuDevicePresent(const std::filesystem::path& devices = "/dev/dri");
};

}  // namespace tolva
