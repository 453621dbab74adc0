#include <gtest/gtest.h>

#include "app/WindowRenderer.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tolva {
namespace {

TEST(WindowRenderer, SoftwareRasterizersAreToldFromGraphicsDrivers) {
  struct Case {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI Intel(R) Xe Graphics (TGL GT2)", false},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowRenderer::isSoftware(c.renderer), c.software) << c.renderer;
}

TEST(WindowRenderer, TheDisplaysGlIsAskedOnlyWhereAGraphicsCardCouldRunIt) {
  using Choice = WindowRenderer::Choice;
  struct Case {
    const char* named;
    const char* alwaysSoftware;
    bool renderNode;
    Choice choice;
  } cases[] = {
      {"", "", true, Choice::Probe},
      {"", "", false, Choice::Cairo},
      {"gl", "", false, Choice::Keep},
      {"cairo", "", true, Choice::Keep},
      {"ngl", "1", true, Choice::Keep},
      {"", "1", true, Choice::Cairo},
      {"", "true", true, Choice::Cairo},
      {"", "yes", true, Choice::Cairo},
      {"", "0", true, Choice::Probe},
      {"", "false", true, Choice::Probe},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowRenderer::decide(c.named, c.alwaysSoftware, c.renderNode), c.choice)
        << '"' << c.named << "\" \"" << c.alwaysSoftware << "\" " << c.renderNode;
}

TEST(WindowRenderer, ARenderNodeIsFoundAmongTheGraphicsDevices) {
  namespace fs = std::filesystem;
  const fs::path devices = fs::temp_directory_path() / ("tolva-dri-" + std::to_string(getpid()));
  fs::remove_all(devices);
  EXPECT_FALSE(WindowRenderer::hasRenderNode(devices));  // no such folder: a machine without DRM
  fs::create_directories(devices / "by-path");
  std::ofstream(devices / "card0");
  EXPECT_FALSE(WindowRenderer::hasRenderNode(devices));  // a display controller alone renders nothing
  std::ofstream(devices / "renderD128");
  EXPECT_TRUE(WindowRenderer::hasRenderNode(devices));
  fs::remove_all(devices);
}

}  // namespace
}  // namespace tolva
