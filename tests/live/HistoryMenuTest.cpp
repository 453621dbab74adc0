#include <gtest/gtest.h>

#include <fstream>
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

namespace history_menu_test {

json openItems(const json& seen, const std::string& menu) {
  const json& open = seen.contains("menuBar") ? seen["menuBar"]["open"] : json();
  return open.is_object() && open["title"] == menu ? open["items"] : json::array();
}

json itemOf(const json& items, const std::string& text) {
  for (const auto& item : items)
    if (item["text"] == text && item["frame"].is_array() && item["frame"][2].get<int>() > 0) return item;
  return nullptr;
}

// History › Recently Visited lists the pages visited, newest first; choosing one opens it in a new tab next
// to the shown one. A closed tab is listed under Recently Closed. In English and in Russian.
TEST(HistoryMenu, RecentlyVisitedOpensAPageInANewTab) {
  TestServer server;
  server.page("/Alpha", titledPage("Alpha"));
  server.page("/Beta", titledPage("Beta"));
  server.page("/Gamma", titledPage("Gamma"));
  for (const std::string tongue : {"en", "ru"}) {
    SCOPED_TRACE(tongue);
    const std::string menu = tongue == "ru" ? "История" : "History";
    LiveTolva tolva(LiveTolva::probeFor("history-menu-" + tongue), false);
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", tongue}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    const std::string first = LiveTabs::loadFirst(tolva, server.url("/Alpha"), "Alpha");
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(tolva.clickPage());
    ASSERT_FALSE(LiveTabs::openLoaded(tolva, server.url("/Gamma"), "Gamma").empty());
    ASSERT_TRUE(tolva.hands.key("ctrl+w"));
    ASSERT_FALSE(LiveTabs::openLoaded(tolva, server.url("/Beta"), "Beta").empty());
    // Back on the first tab: the chosen page opens right after it, before Beta.
    ASSERT_TRUE(tolva.ask({{"do", "select"}, {"id", first}}).is_object());

    auto window = tolva.window();
    auto origin = tolva.origin();
    ASSERT_TRUE(window && origin);
    json seen, title, items;
    ASSERT_TRUE(tolva.until([&] {
      seen = tolva.probe();
      if (seen.contains("menuBar"))
        for (const auto& entry : seen["menuBar"]["titles"])
          if (entry["title"] == menu) title = entry;
      return title.is_object();
    })) << seen["menuBar"].dump();
    const json& place = title["frame"];
    ASSERT_TRUE(tolva.hands.clickAt(origin->first + place[0].get<int>() + place[2].get<int>() / 2,
                                    origin->second + place[1].get<int>() + place[3].get<int>() / 2));
    // The visited lines are there once the store has the visits: Beta newest, then Gamma, then Alpha.
    ASSERT_TRUE(tolva.until([&] {
      items = openItems(seen = tolva.probe(), menu);
      return itemOf(items, "Alpha").is_object() && itemOf(items, "Beta").is_object() &&
             itemOf(items, "Gamma").is_object();
    }, 20)) << seen["menuBar"].dump();
    std::vector<std::string> order;
    for (const auto& item : items)
      if (item["text"] == "Alpha" || item["text"] == "Beta" || item["text"] == "Gamma") order.push_back(item["text"]);
    // The closed Gamma is listed twice: visited, and closed.
    EXPECT_EQ(order, (std::vector<std::string>{"Beta", "Gamma", "Alpha", "Gamma"}));
    tolva.shot("history-menu-" + tongue);
    const json alpha = itemOf(items, "Alpha");
    ASSERT_TRUE(tolva.hands.clickAt(origin->first + alpha["frame"][0].get<int>() + alpha["frame"][2].get<int>() / 2,
                                    origin->second + alpha["frame"][1].get<int>() + alpha["frame"][3].get<int>() / 2));
    json tabs;
    ASSERT_TRUE(tolva.until([&] {
      tabs = LiveTabs::list(tolva);
      return tabs.size() == 3 && tabs[1]["active"] == true && tabs[1]["url"] == server.url("/Alpha");
    }, 20)) << tabs.dump();
    EXPECT_EQ(tabs[0]["id"], first);
    EXPECT_EQ(tabs[2]["url"], server.url("/Beta"));
  }
}

}  // namespace history_menu_test
