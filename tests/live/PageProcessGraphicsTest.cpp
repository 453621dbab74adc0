#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ProgramProcesses.h"
#include "ScreenGrab.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::ScreenGrab;
using tolva::test::TestServer;

namespace page_process_graphics {

// The process's mapped files of the window system's GL, which GTK opens to make its GL context (on X11: GLX,
// after EGL), one a line.
std::string windowSystemGL(long pid) {
  std::istringstream files(tolva::test::mappedFiles(static_cast<pid_t>(pid)));
  std::string file, found;
  while (std::getline(files, file))
    for (const char* name : {"libGLX_mesa", "libxcb-glx", "mesa_shader_cache"})
      if (file.find(name) != std::string::npos) found += file + "\n";
  return found;
}

// The process's threads of the software rasterizer, which it starts for a GL context of its own.
std::string rasterizerThreads(long pid) {
  std::string found;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.starts_with("llvmpipe") || name.starts_with("softpipe")) found += name + "\n";
  }
  return found;
}

long processOf(LiveTolva& tolva, const std::string& id) {
  for (const auto& tab : LiveTabs::list(tolva))
    if (tab["id"] == id && tab["process"].is_number()) return tab["process"].get<long>();
  return 0;
}

std::string colouredPage(const std::string& title, const std::string& colour) {
  return "<!doctype html><title>" + title + "</title><style>html,body{margin:0;height:100%;background:" + colour +
         "}</style><p>" + title;
}

}  // namespace page_process_graphics

// On a machine whose GL runs on the processor (the test display has no GPU) and whose environment leaves
// pages free to composite, as a person's does, pages of two sites, the second opened with Ctrl+T, each run in
// a web process that never starts the software rasterizer, neither for compositing nor for a GL context of
// the toolkit's, and the page on screen is drawn all the same. The program's own windows draw with cairo
// there, and its toolkit loads no window-system GL either.
TEST(PageProcessGraphics, PagesOnSoftwareGLDrawWithoutGLInTheirProcesses) {
  using page_process_graphics::processOf;
  using page_process_graphics::rasterizerThreads;
  using page_process_graphics::windowSystemGL;
  TestServer one, other{"127.0.0.2"};
  one.page("/green", page_process_graphics::colouredPage("Green", "#20c060"));
  other.page("/blue", page_process_graphics::colouredPage("Blue", "#2060e0"));
  LiveTolva tolva(LiveTolva::probeFor("page-process-graphics"), false);
  tolva.run.environment.emplace_back("WEBKIT_DISABLE_COMPOSITING_MODE", "0");
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string green = LiveTabs::loadFirst(tolva, one.url("/green"), "Green");
  ASSERT_FALSE(green.empty());
  const std::string blue = LiveTabs::openLoaded(tolva, other.url("/blue"), "Blue");
  ASSERT_FALSE(blue.empty());
  long first = 0, second = 0;
  ASSERT_TRUE(tolva.until([&] { return (first = processOf(tolva, green)) && (second = processOf(tolva, blue)); }, 20))
      << LiveTabs::list(tolva).dump();
  ASSERT_NE(first, second) << "two sites, two processes";

  json frame = LiveTabs::laidOutFrame(tolva, blue);
  ASSERT_TRUE(frame.is_array());
  auto origin = tolva.origin();
  ASSERT_TRUE(origin);
  std::optional<ScreenGrab> grab;
  const std::array<std::uint8_t, 3> painted{0x20, 0x60, 0xe0};
  // The page counts as drawn when nearly all of it shows its colour (its one line of text aside).
  EXPECT_TRUE(tolva.until([&] {
    grab = ScreenGrab::take(tolva.screen.name(), origin->first + frame[0].get<int>(), origin->second + frame[1].get<int>(),
                            frame[2].get<int>(), frame[3].get<int>());
    return grab && grab->count(painted) * 10 >= grab->pixels.size() * 9;
  }, 20)) << "the shown page is not drawn in its colour";

  for (long process : {first, second}) {
    EXPECT_EQ(rasterizerThreads(process), "") << "web process " << process;
    EXPECT_EQ(windowSystemGL(process), "") << "web process " << process;
  }
  EXPECT_EQ(windowSystemGL(tolva.run.pid), "") << "the program";
  EXPECT_EQ(tolva.crashLog(), "");
}
