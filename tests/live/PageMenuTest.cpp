#include <gtest/gtest.h>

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

namespace page_menu_test {

// The open page menu's item of that text, or null.
json pageItem(const json& seen, const std::string& text) {
  if (!seen.contains("pageMenu") || !seen["pageMenu"].is_object()) return nullptr;
  for (const auto& item : seen["pageMenu"]["items"])
    if (item["text"] == text) return item;
  return nullptr;
}

bool menuUp(const json& seen) {
  return seen.contains("pageMenu") && seen["pageMenu"].is_object() && !seen["pageMenu"]["items"].empty();
}

// A right click on a page brings up its menu every time, however the menu before was closed: with Escape,
// with a click on one of its items, or with a click beside it.
TEST(PageMenu, ComesUpOnEveryRightClick) {
  TestServer server;
  server.page("/Plain", titledPage("Plain"));
  LiveTolva tolva(LiveTolva::probeFor("page-menu"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/Plain"), "Plain");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(tolva.clickPage());
  const json frame = LiveTabs::laidOutFrame(tolva, id);
  ASSERT_TRUE(frame.is_array());
  const auto origin = tolva.origin();
  ASSERT_TRUE(origin);

  enum class Close { escape, item, beside };
  const Close ways[] = {Close::escape, Close::escape, Close::item, Close::escape, Close::beside, Close::item};
  json seen;
  int round = 0, reloads = 0;
  for (Close way : ways) {
    ++round;
    ASSERT_TRUE(tolva.clickIn(frame, 0.3, 0.4, 3));
    ASSERT_TRUE(tolva.until([&] { return menuUp(seen = tolva.probe()); }, 20))
        << "right click " << round << " showed no menu: " << seen["pageMenu"].dump();
    switch (way) {
      case Close::escape: ASSERT_TRUE(tolva.hands.key("Escape")); break;
      case Close::item: {
        // Reload: the same page comes again, and the next click waits for it.
        reloads = server.hits("/Plain") + 1;
        const json item = pageItem(seen, "_Reload").is_null() ? pageItem(seen, "Reload") : pageItem(seen, "_Reload");
        ASSERT_TRUE(item.is_object()) << seen["pageMenu"].dump();
        const json& place = item["frame"];
        ASSERT_TRUE(tolva.hands.clickAt(origin->first + place[0].get<int>() + place[2].get<int>() / 2,
                                        origin->second + place[1].get<int>() + place[3].get<int>() / 2));
        break;
      }
      case Close::beside: ASSERT_TRUE(tolva.clickIn(frame, 0.8, 0.8)); break;
    }
    ASSERT_TRUE(tolva.until([&] { return (seen = tolva.probe())["pageMenu"].is_null(); }, 20))
        << "menu " << round << " stayed up: " << seen["pageMenu"].dump();
    if (way == Close::item) {
      ASSERT_TRUE(tolva.until([&] { return server.hits("/Plain") >= reloads; }, 20));
      ASSERT_EQ(tolva.ask({{"do", "wait"}, {"id", id}, {"seconds", 30}})["title"], "Plain");
    }
  }
}

// A right click on a tracking pixel (a picture 1 px wide, however large the page draws it) keeps the engine's
// own menu; on a real picture it brings the browser's picture menu.
TEST(PageMenu, ATrackingPixelKeepsTheEnginesMenu) {
  TestServer server;
  server.page("/Pictures", "<!doctype html><title>Pictures</title><body style='margin:0'>"
              "<img id='pixel' style='position:absolute;left:40px;top:40px;width:160px;height:160px' "
              "src='data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=='>"
              "<img id='picture' style='position:absolute;left:260px;top:40px;width:160px;height:160px' src='data:image/svg+xml,"
              "%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%2240%22 height=%2240%22%3E%3Crect width=%2240%22 "
              "height=%2240%22 fill=%22teal%22/%3E%3C/svg%3E'>");
  LiveTolva tolva(LiveTolva::probeFor("page-menu-pixel"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/Pictures"), "Pictures");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(tolva.clickPage());
  const std::string ours = "Open Image in New Tab";
  json seen;
  for (const char* element : {"picture", "pixel", "picture"}) {
    const bool pixel = std::string(element) == "pixel";
    ASSERT_TRUE(LiveTabs::clickElement(tolva, id, element, 3));
    ASSERT_TRUE(tolva.until([&] { return menuUp(seen = tolva.probe()); }, 20)) << element;
    tolva.shot(std::string("page-menu-") + element);
    EXPECT_EQ(pageItem(seen, ours).is_null(), pixel) << element << " " << seen["pageMenu"].dump();
    ASSERT_TRUE(tolva.hands.key("Escape"));
    ASSERT_TRUE(tolva.until([&] { return (seen = tolva.probe())["pageMenu"].is_null(); }, 20));
  }
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

}  // namespace page_menu_test
