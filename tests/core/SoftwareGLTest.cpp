#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/SoftwareGL.h"

namespace tolva {
namespace software_gl_test {

TEST(SoftwareGL, IsSoftwareWhenMesaIsToldSoOrNoGPUCanBeOpened) {
  struct Case {
    const char* alwaysSoftware;
    bool gpuDevice;
    bool software;
  };
  for (const Case& c : {Case{"", true, false}, Case{"", false, true}, Case{"1", true, true}, Case{"true", true, true},
                        Case{"Yes", true, true}, Case{"y", true, true}, Case{"0", true, false}, Case{"false", true, false},
                        Case{"no", false, true}, Case{"2", true, false}})
    EXPECT_EQ(SoftwareGL::decide(c.alwaysSoftware, c.gpuDevice), c.software)
        << "LIBGL_ALWAYS_SOFTWARE=" << c.alwaysSoftware << ", GPU device " << c.gpuDevice;
}

TEST(SoftwareGL, ARenderNodeIsFoundAmongTheGraphicsDevices) {
  namespace fs = std::filesystem;
  const fs::path devices = fs::temp_directory_path() / ("tolva-dri-" + std::to_string(getpid()));
  fs::remove_all(devices);
  const bool nvidia = ::access("/dev/nvidiactl", R_OK | W_OK) == 0;
  EXPECT_EQ(SoftwareGL::gpuDevicePresent(devices), nvidia);  // no such folder: a machine without DRM
  fs::create_directories(devices / "by-path");
  std::ofstream(devices / "card0");
  EXPECT_EQ(SoftwareGL::gpuDevicePresent(devices), nvidia);  // a display controller alone renders nothing
  std::ofstream(devices / "renderD128");
  EXPECT_TRUE(SoftwareGL::gpuDevicePresent(devices));
  fs::remove_all(devices);
}

}  // namespace software_gl_test
}  // namespace tolva
