#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ProgramProcesses.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::ScreenGrab;
using tolva::test::TestServer;

namespace startup_footprint {

// The toolbar button showing the icon, as the probe reports it drawn.
json door(LiveTolva& tolva, const std::string& icon) {
  for (const auto& item : tolva.probe().value("list", json::array()))
    if (item.value("kind", "") == "door" && item.value("text", "") == icon && item["frame"].is_array()) return item;
  return nullptr;
}

// The environments of the program's direct children (the engine's network process among them), one a string.
std::vector<std::string> childEnvironments(pid_t parent) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream status(entry.path() / "status");
    std::string line;
    bool child = false;
    while (std::getline(status, line))
      if (line.rfind("PPid:", 0) == 0) child = std::atoi(line.c_str() + 5) == parent;
    if (!child) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    found.emplace_back(std::istreambuf_iterator<char>(environ), std::istreambuf_iterator<char>());
  }
  return found;
}

}  // namespace startup_footprint

// A first window with a page, in either look: the toolbar's icons are drawn in the text colour (dark on the
// light bar, light on the dark one) without the SVG renderer ever being loaded into the program for them.
TEST(StartupFootprint, TheToolbarIconsDrawWithoutTheSvgRenderer) {
  TestServer server;
  server.page("/plain", "<!doctype html><title>Plain</title><p>plain");
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark look" : "light look");
    LiveTolva tolva(LiveTolva::probeFor(dark ? "startup-footprint-dark" : "startup-footprint"), false);
    json settings = json::parse(std::ifstream(tolva.run.settingsFile()), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    settings["look"] = dark ? "dark" : "light";
    std::ofstream(tolva.run.settingsFile()) << settings.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());

    json reload;
    ASSERT_TRUE(tolva.until([&] { return (reload = startup_footprint::door(tolva, "view-refresh-symbolic")) != nullptr; }))
        << tolva.probe()["list"].dump();
    auto origin = tolva.origin();
    ASSERT_TRUE(origin);
    const auto& frame = reload["frame"];
    auto grab = ScreenGrab::take(tolva.screen.name(), origin->first + frame[0].get<int>(),
                                 origin->second + frame[1].get<int>(), frame[2].get<int>(), frame[3].get<int>());
    ASSERT_TRUE(grab);
    // The button's corner is the bar; the arrow's stroke stands out from it towards the text colour.
    auto light = [](const std::array<std::uint8_t, 3>& p) { return (p[0] + p[1] + p[2]) / 3; };
    const int bar = light(grab->at(0, 0));
    std::size_t ink = 0;
    for (const auto& pixel : grab->pixels) ink += dark ? light(pixel) > bar + 60 : light(pixel) < bar - 60;
    EXPECT_GE(ink, 12u) << "the reload icon is not drawn in the text colour; the bar's lightness is " << bar;

    const std::string libraries = tolva::test::mappedFiles(tolva.run.pid);
    EXPECT_EQ(libraries.find("librsvg"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("pixbufloader-svg"), std::string::npos) << libraries;
  }
}

// A page's icon is found from the links it names, read where the page runs: the program starts no script
// engine of its own for them, and a page script that changes the document's methods does not hide them.
TEST(StartupFootprint, APagesIconLinksAreReadInItsOwnProcess) {
  TestServer server;
  server.page("/marked", "<!doctype html><title>Marked</title><link rel=\"icon\" href=\"/marks/red.png\">"
                         "<script>Document.prototype.querySelectorAll = () => [];</script><p>marked");
  GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 32);
  gdk_pixbuf_fill(red, 0xd02020ff);
  server.file("/marks/red.png", "image/png", tolva::test::pngBytes(red));  // takes the image over
  LiveTolva tolva(LiveTolva::probeFor("startup-icon-links"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/marked"), "Marked").empty());
  EXPECT_TRUE(tolva.until([&] { return server.hits("/marks/red.png") > 0; }))
      << "the icon the page links was never asked for; the site's own address " << server.hits("/favicon.ico")
      << " times";
}

// The media framework's cache of plug-ins, which a page's first download reads, is written on fresh folders
// once the first page has loaded, by the helper beside the program.
TEST(StartupFootprint, TheMediaCacheIsWrittenAfterTheFirstPage) {
  TestServer server;
  server.page("/plain", "<!doctype html><title>Plain</title><p>plain");
  LiveTolva tolva(LiveTolva::probeFor("startup-media-cache"));
  const std::filesystem::path cache = tolva.run.home / "cache" / "gstreamer-1.0";
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  auto written = [&] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(cache, ec))
      if (entry.path().filename().string().starts_with("registry.") && entry.path().extension() == ".bin" &&
          entry.file_size(ec) > 0)
        return true;
    return false;
  };
  EXPECT_TRUE(tolva.until(written)) << "no registry in " << cache;
}

// A first window with a page maps none of the libraries only a later feature uses: those of security keys,
// speech, language recognition and archives are opened when first asked for.
TEST(StartupFootprint, AFirstWindowMapsNoLibraryOfALaterFeature) {
  TestServer server;
  server.page("/plain", "<!doctype html><title>Plain</title><p>plain");
  LiveTolva tolva(LiveTolva::probeFor("startup-libraries"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  const std::string libraries = tolva::test::mappedFiles(tolva.run.pid);
  ASSERT_NE(libraries.find("libwebkitgtk-6.0"), std::string::npos) << libraries;
  for (const char* later : {"libfido2", "libspeechd", "libcld2", "libarchive"})
    EXPECT_EQ(libraries.find(later), std::string::npos) << later << " is mapped:\n" << libraries;
}

// Started on the virtual display (no graphics card, no render node) with no renderer named, the program
// chooses cairo for its windows itself, before the first is shown; the processes it starts inherit the choice.
TEST(StartupFootprint, WithoutAGraphicsCardTheWindowsDrawWithCairo) {
  TestServer server;
  server.page("/plain", "<!doctype html><title>Plain</title><p>plain");
  LiveTolva tolva(LiveTolva::probeFor("startup-renderer"), false);
  tolva.run.environment = {{"GSK_RENDERER", ""}, {"LIBGL_ALWAYS_SOFTWARE", ""}};
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  const auto children = startup_footprint::childEnvironments(tolva.run.pid);
  ASSERT_FALSE(children.empty());
  for (const auto& environment : children) {
    const std::string named = std::string("GSK_RENDERER=cairo") + '\0';
    EXPECT_NE(environment.find(named), std::string::npos) << "a child without the renderer chosen";
  }
}
