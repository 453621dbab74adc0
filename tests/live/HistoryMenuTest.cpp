#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Fixtures.h"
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

bool focused(const json& items, const std::string& text) {
  const json item = itemOf(items, text);
  return item.is_object() && item.value("focused", false);
}

// A page titled `title` that names the site's icon.
std::string iconPage(const std::string& title) {
  return "<html><head><title>" + title + "</title><link rel=\"icon\" href=\"/icon.png\"></head><body>" + title +
         "</body></html>";
}

// History › Recently Visited lists the pages visited, newest first, each with its site's icon drawn before
// its title; choosing one opens it in a new tab next to the shown one. A closed tab is listed under Recently
// Closed. In English and in Russian.
TEST(HistoryMenu, RecentlyVisitedOpensAPageInANewTab) {
  TestServer server;
  server.page("/Alpha", iconPage("Alpha"));
  server.page("/Beta", iconPage("Beta"));
  server.page("/Gamma", iconPage("Gamma"));
  GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 32);
  gdk_pixbuf_fill(red, 0xd02020ff);
  server.file("/icon.png", "image/png", tolva::test::pngBytes(red));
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
    // Every line shows the site's icon, drawn left of its title inside the line.
    ASSERT_TRUE(tolva.until([&] {
      items = openItems(seen = tolva.probe(), menu);
      int shown = 0;
      for (const auto& item : items) shown += item.value("icon", false) ? 1 : 0;
      return shown == 4;
    }, 20)) << seen["menuBar"].dump();
    std::vector<std::string> order;
    for (const auto& item : items)
      if (item["text"] == "Alpha" || item["text"] == "Beta" || item["text"] == "Gamma") {
        order.push_back(item["text"]);
        const json& icon = item["iconFrame"];
        const json& line = item["frame"];
        EXPECT_EQ(icon[2], 16);
        EXPECT_EQ(icon[3], 16);
        EXPECT_GE(icon[0].get<int>(), line[0].get<int>());
        EXPECT_LT(icon[0].get<int>() + 16, line[0].get<int>() + line[2].get<int>() / 2);
        EXPECT_GE(icon[1].get<int>(), line[1].get<int>());
        EXPECT_LE(icon[1].get<int>() + 16, line[1].get<int>() + line[3].get<int>());
      }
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
    // The menu closed with the choice. Opened again, the lines take the keyboard: the pointer on Beta, Down
    // to the next line (Gamma) and Return open that one.
    ASSERT_TRUE(tolva.until([&] { return openItems(seen = tolva.probe(), menu).empty(); })) << seen["menuBar"].dump();
    ASSERT_TRUE(tolva.hands.clickAt(origin->first + place[0].get<int>() + place[2].get<int>() / 2,
                                    origin->second + place[1].get<int>() + place[3].get<int>() / 2));
    json beta;
    // Alpha, just visited again, leads the lines once the menu has them.
    ASSERT_TRUE(tolva.until([&] {
      items = openItems(seen = tolva.probe(), menu);
      beta = itemOf(items, "Beta");
      return !items.empty() && items[0]["text"] == "Alpha" && beta.is_object();
    })) << seen["menuBar"].dump();
    ASSERT_TRUE(tolva.hands.move(origin->first + beta["frame"][0].get<int>() + beta["frame"][2].get<int>() / 2,
                                 origin->second + beta["frame"][1].get<int>() + beta["frame"][3].get<int>() / 2));
    ASSERT_TRUE(tolva.until([&] { return focused(openItems(seen = tolva.probe(), menu), "Beta"); }))
        << seen["menuBar"].dump();
    ASSERT_TRUE(tolva.hands.key("Down"));
    ASSERT_TRUE(tolva.until([&] { return focused(openItems(seen = tolva.probe(), menu), "Gamma"); }))
        << seen["menuBar"].dump();
    ASSERT_TRUE(tolva.hands.key("Return"));
    ASSERT_TRUE(tolva.until([&] {
      tabs = LiveTabs::list(tolva);
      return tabs.size() == 4 && tabs[2]["active"] == true && tabs[2]["url"] == server.url("/Gamma");
    }, 20)) << tabs.dump();
  }
}

}  // namespace history_menu_test
