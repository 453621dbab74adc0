/*
 * Checks how a renderer's name and a flag for software GL turn into a choice of drawing path,
 * using plain strings and no window.
 */
#include <gtest/gtest.h>

#include "app/WindowRenderer.h"


namespace tolva {
namespace {

TEST(WindowRenderer, SoftwareRasterizersAreToldFromGraphicsDrivers) {
  // Mentioning LLVM is not enough to count as software: the AMD row names it and is still a
  // graphics card. An empty name is not software either.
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
  // A renderer that was named is kept whatever the flag says; the flag decides only when the name
  // is empty.
  struct Case {
    const char* named;
    bool softwareGL;
    Choice choice;
  } cases[] = {
      {"", false, Choice::Probe}, {"", true, Choice::Cairo}, {"gl", true, Choice::Keep}, {"cairo", false, Choice::Keep},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowRenderer::decide(c.named, c.softwareGL), c.choice) << '"' << c.named << "\" " << c.softwareGL;
}

TEST(WindowRenderer, GtkGoesWithoutGlOnlyWhereItCouldOnlyBeSoftwareAndTheWindowsDrawWithCairo) {
  // Both conditions must hold: GL is software, and the name is empty or cairo.
  struct Case {
    const char* named;
    bool softwareGL;
    bool without;
  } cases[] = {
      {"", true, true}, {"cairo", true, true}, {"gl", true, false}, {"ngl", true, false}, {"", false, false},
      {"cairo", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowRenderer::withoutGL(c.named, c.softwareGL), c.without) << '"' << c.named << "\" " << c.softwareGL;
}

}  // namespace
}  // namespace tolva
