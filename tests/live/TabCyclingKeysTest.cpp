#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace tab_cycling_keys_test {

// The index of the tab on screen, or -1.
int activeIndex(LiveTolva& tolva) {
  const json tabs = LiveTabs::list(tolva);
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].value("active", false)) return static_cast<int>(i);
  return -1;
}

// Presses the chord and waits for the tab on screen to be the one at `expected`.
bool pressLeadsTo(LiveTolva& tolva, const std::string& chord, int expected) {
  if (!tolva.hands.key(chord)) return false;
  return tolva.until([&] { return activeIndex(tolva) == expected; }, 20);
}

}  // namespace tab_cycling_keys_test

using namespace tab_cycling_keys_test;

// Ctrl+Shift+] and Ctrl+Shift+[ (the Tabs menu's Next Tab and Previous Tab) pressed on the real keyboard,
// where Shift makes those keys type "}" and "{", with a page holding the keys; and again with a Russian
// layout in use, where the same keys type "ъ" and "х".
TEST(TabCyclingKeys, ShiftBracketsCycleTheTabsOnEveryLayout) {
  TestServer server;
  for (const char* name : {"/one", "/two", "/three"})
    server.page(name, std::string("<!doctype html><title>") + (name + 1) + "</title><p>" + (name + 1));
  LiveTolva tolva(LiveTolva::probeFor("tab-cycling"), false);
  std::filesystem::create_directories(tolva.run.support);
  json tabs = json::array();
  for (const char* name : {"/one", "/two", "/three"}) tabs.push_back({{"url", server.url(name)}, {"title", name + 1}});
  std::ofstream(tolva.run.support / "session.json") << json{{"tabs", tabs}, {"active", 0}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_EQ(LiveTabs::list(tolva).size(), 3u);
  ASSERT_TRUE(tolva.clickPage());

  EXPECT_TRUE(pressLeadsTo(tolva, "ctrl+shift+bracketright", 1)) << LiveTabs::list(tolva).dump();
  EXPECT_TRUE(pressLeadsTo(tolva, "ctrl+shift+bracketright", 2)) << LiveTabs::list(tolva).dump();
  EXPECT_TRUE(pressLeadsTo(tolva, "ctrl+shift+bracketright", 0)) << LiveTabs::list(tolva).dump();
  EXPECT_TRUE(pressLeadsTo(tolva, "ctrl+shift+bracketleft", 2)) << LiveTabs::list(tolva).dump();

  // Russian first, English second, as a Russian keyboard is set up: the keys type Cyrillic letters.
  ASSERT_EQ(std::system(("setxkbmap -display " + tolva.screen.name() + " -layout ru,us").c_str()), 0);
  ASSERT_TRUE(tolva.clickPage());
  EXPECT_TRUE(pressLeadsTo(tolva, "ctrl+shift+Cyrillic_ha", 1)) << LiveTabs::list(tolva).dump();
  EXPECT_TRUE(pressLeadsTo(tolva, "ctrl+shift+Cyrillic_hardsign", 2)) << LiveTabs::list(tolva).dump();
  tolva.shot("pages-tab-cycling-russian-layout");
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}
