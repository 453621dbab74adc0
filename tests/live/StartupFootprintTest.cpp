#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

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
