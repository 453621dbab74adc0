#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::titledPage;

namespace {

long toldCount(LiveTolva& tolva, const std::string& text) {
  json seen = tolva.ask({{"do", "probe"}}, 30);
  long n = 0;
  if (seen.is_object() && seen["announced"].is_array())
    for (const auto& said : seen["announced"]) n += said == text ? 1 : 0;
  return n;
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Bookmarks menu lists the kept page (a separator, then its title) once the tree holds it.
bool menuLists(LiveTolva& tolva, const std::string& title, json* seen) {
  *seen = tolva.ask({{"do", "menu"}}, 30);
  if (!seen->is_object() || !(*seen)["titles"].is_array()) return false;
  const json& titles = (*seen)["titles"];
  for (std::size_t i = 1; i < titles.size(); ++i)
    if (titles[i] == title && titles[i - 1] == "—") return true;
  return false;
}

// A second page is kept with the keyboard as the first was: one reached by typing its address in the same
// tab, and one in a tab of its own; each is confirmed on screen.
TEST(Bookmarks, ASecondPageIsKeptWithTheKeyboardToo) {
  TestServer server;
  for (const char* name : {"One", "Two", "Three"}) server.page(std::string("/") + name, titledPage(name));
  LiveTolva tolva(LiveTolva::probeFor("bookmarks-second"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/One"), "One");
  ASSERT_FALSE(id.empty());
  const auto file = tolva.run.support / "bookmarks.json";
  auto keep = [&](const std::string& title) {
    const long before = toldCount(tolva, "Bookmarked");
    EXPECT_TRUE(tolva.hands.key("ctrl+shift+b")) << title;
    EXPECT_TRUE(tolva.until([&] { return toldCount(tolva, "Bookmarked") > before; }, 10)) << title;
    EXPECT_TRUE(tolva.until([&] { return fileText(file).find("\"" + title + "\"") != std::string::npos; }, 10))
        << title << ": " << fileText(file);
  };
  keep("One");

  // The same tab, the address typed.
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 30)["address"]["shown"] == true; }, 10));
  ASSERT_TRUE(tolva.hands.type(server.url("/Two")));
  ASSERT_TRUE(tolva.hands.key("Return"));
  ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0].value("title", "") == "Two"; }, 30));
  keep("Two");

  // A tab of its own.
  ASSERT_FALSE(LiveTabs::openLoaded(tolva, server.url("/Three"), "Three").empty());
  keep("Three");
  EXPECT_EQ(tolva.crashLog(), "");
}

// A page kept with the keyboard is in the tree and the Bookmarks menu, is still there after a restart,
// and opens in a new tab as a chosen bookmark does.
TEST(Bookmarks, APageKeptWithTheKeyboardSurvivesARestartAndOpensAgain) {
  TestServer server;
  server.page("/One", titledPage("One"));
  LiveTolva tolva(LiveTolva::probeFor("bookmarks"));
  ASSERT_TRUE(tolva.ready());
  const std::string url = server.url("/One");
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, url, "One").empty());

  json menu = tolva.ask({{"do", "menu"}}, 30);
  ASSERT_TRUE(menu.is_object()) << menu.dump();
  EXPECT_EQ(menu["ours"], 0) << menu.dump();
  EXPECT_EQ(menu["before"], menu["after"]);
  EXPECT_EQ(menu["delegate"], "none");
  EXPECT_EQ(menu["firstFolder"], json::array());
  EXPECT_EQ(menu["active"], url);

  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+b"));
  ASSERT_TRUE(tolva.until([&] { return tolva.told("Bookmarked"); }));
  ASSERT_TRUE(menuLists(tolva, "One", &menu)) << menu.dump();
  EXPECT_EQ(menu["ours"], 2) << "the separator and the bookmark: " << menu.dump();
  const auto file = tolva.run.support / "bookmarks.json";
  ASSERT_TRUE(tolva.until([&] { return fileText(file).find("\"One\"") != std::string::npos; }, 10)) << fileText(file);

  // The same page again is told, not kept twice.
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+b"));
  ASSERT_TRUE(tolva.until([&] { return tolva.told("Already a bookmark"); }));
  EXPECT_EQ(toldCount(tolva, "Bookmarked"), 1);
  ASSERT_TRUE(menuLists(tolva, "One", &menu)) << menu.dump();
  EXPECT_EQ(menu["ours"], 2) << menu.dump();

  tolva.run.stop();
  ASSERT_FALSE(tolva.run.crashed()) << tolva.crashLog();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return menuLists(tolva, "One", &menu); })) << menu.dump();

  const auto before = LiveTabs::list(tolva).size();
  json opened = tolva.ask({{"do", "bookmark"}, {"url", url}, {"new", true}}, 30);
  ASSERT_TRUE(opened.is_object() && opened.contains("returned")) << opened.dump();
  EXPECT_EQ(opened["sameTab"], true) << opened.dump();
  EXPECT_EQ(opened["listStillOpen"], false) << opened.dump();
  EXPECT_EQ(opened["viewWasBuilt"], false) << "a new tab has no page yet: " << opened.dump();
  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    if (!tabs.is_array() || tabs.size() != before + 1) return false;
    for (const auto& tab : tabs)
      if (tab["active"] == true) return tab["url"] == url && tab["title"] == "One" && tab["loading"] == false;
    return false;
  })) << tabs.dump();

  // What a bookmark may not hold is refused however it arrives.
  json refused = tolva.ask({{"do", "bookmark"}, {"url", "javascript:alert(1)"}}, 30);
  EXPECT_EQ(refused, json({{"error", "bookmark needs a url"}})) << refused.dump();
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

}  // namespace

// With no other browser on the computer the panel offers no import: "Bring in from" leading to nothing
// would read as a control that is switched off, and the empty panel's words point to nothing below.
TEST(Bookmarks, TheFootOffersNoImportWithNothingToBringIn) {
  LiveTolva tolva(LiveTolva::probeFor("bookmarks-foot"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"bookmarks", true}})["ok"], true);
  json labels;
  ASSERT_TRUE(tolva.until([&] {
    labels = tolva.ask({{"do", "probe"}, {"labels", true}})["labels"];
    return labels.is_array() && std::find(labels.begin(), labels.end(), json("0 bookmarks")) != labels.end();
  })) << labels.dump();
  EXPECT_TRUE(std::find(labels.begin(), labels.end(), json("Bring in from")) == labels.end()) << labels.dump();
  const json shortWay("Nothing kept yet. Add this page with Ctrl+Shift+B.");
  EXPECT_TRUE(std::find(labels.begin(), labels.end(), shortWay) != labels.end()) << labels.dump();
}
