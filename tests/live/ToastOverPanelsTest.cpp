#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ScreenGrab.h"
#include "TestLoop.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::ScreenGrab;
using tolva::test::TestLoop;
using tolva::test::TestServer;

// A toast told while a panel is open (here Settings' answer to "Make default") is drawn over the panel's
// dimming and card, on its own light ground, where a person reads it.
TEST(ToastOverPanels, AToastToldInSettingsIsDrawnOverThePanel) {
  TestServer server;
  server.page("/plain", "<!doctype html><title>Plain</title><p>Plain page.");
  LiveTolva tolva(LiveTolva::probeFor("toast-over-panels"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+comma"));
  json panel, button;
  ASSERT_TRUE(tolva.until([&] {
    panel = tolva.probe()["settingsPanel"];
    button = nullptr;
    if (panel.value("laidOut", false))
      for (const auto& row : panel["rows"])
        if (row.value("title", "") == "Default browser" && row["controlFrame"].is_array()) button = row["controlFrame"];
    return button.is_array();
  })) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(button));
  json toast;
  std::string text;
  ASSERT_TRUE(tolva.until([&] {
    const json seen = tolva.ask({{"do", "probe"}, {"labelFrames", true}}, 30);
    if (!seen["toast"].is_string()) return false;
    text = seen["toast"];
    for (const auto& label : seen["labelFrames"])
      if (label.value("text", "") == text) toast = label["frame"];
    return toast.is_array() && toast[2].get<int>() > 0;
  })) << text;
  auto origin = tolva.origin();
  ASSERT_TRUE(origin);
  // Read until the toast's slide in has ended (a busy machine draws its frames late); under a panel its
  // ground never comes up to the base colour.
  std::array<std::uint8_t, 3> ground{};
  auto light = [&] { return ground[0] >= 0xF4 && ground[1] >= 0xF4 && ground[2] >= 0xF4; };
  tolva.until([&] {
    // Where the toast's words stand now: it may have been caught while still sliding in.
    for (const auto& label : json(tolva.ask({{"do", "probe"}, {"labelFrames", true}}, 30)["labelFrames"]))
      if (label.value("text", "") == text) toast = label["frame"];
    auto grab = ScreenGrab::take(tolva.screen.name(), origin->first + toast[0].get<int>(),
                                 origin->second + toast[1].get<int>(), toast[2].get<int>(), toast[3].get<int>());
    if (!grab) return false;
    std::map<std::array<std::uint8_t, 3>, int> counts;
    for (const auto& p : grab->pixels) ++counts[p];
    int most = 0;
    for (const auto& [colour, n] : counts)
      if (n > most) most = n, ground = colour;
    return light();
  }, 5);
  tolva.shot("window-toast-over-settings");
  // The toast's own ground is the light look's base colour (#FCFBFA), not dimmed under a panel.
  for (int i = 0; i < 3; ++i) EXPECT_GE(ground[i], 0xF4) << text << ": " << int(ground[0]) << " " << int(ground[1]) << " " << int(ground[2]);
}
