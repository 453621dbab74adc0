#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace new_space_dialog_test {

// Where the probe finds an item by kind and text in the list, or in the open space menu.
json listItem(LiveTolva& tolva, const std::string& kind) {
  const json seen = tolva.probe();
  if (seen["list"].is_array())
    for (const auto& item : seen["list"])
      if (item.value("kind", "") == kind) return item["frame"];
  return json();
}

json spaceMenuItem(LiveTolva& tolva, const std::string& text) {
  const json seen = tolva.probe();
  if (seen["spaceMenu"].is_object())
    for (const auto& item : seen["spaceMenu"]["items"])
      if (item.value("text", "") == text) return item["frame"];
  return json();
}

// A frame that two looks in a row find in the same place: drawn, and done moving.
template <typename Find>
json still(LiveTolva& tolva, Find find) {
  json last, found;
  tolva.until([&] {
    found = find();
    const bool same = found.is_array() && found == last;
    last = found;
    return same;
  }, 10);
  return found.is_array() && found == last ? found : json();
}

}  // namespace new_space_dialog_test

using namespace new_space_dialog_test;

// With the tab bar folded away, the space menu is reached by peeking at the bar; its "New Space…" asks in
// the New Space dialog, as the peeking bar slides away with the pointer and could not keep the card. The
// name typed there makes the space, and the browser goes to it.
TEST(NewSpaceDialog, NewSpaceFromThePeekingListAsksInTheDialog) {
  struct Tongue {
    std::string code, item, title;
  } tongues[] = {{"en", "New Space…", "New Space"}, {"ru", "Новое пространство…", "Новое пространство"}};
  TestServer server;
  server.page("/a", "<!doctype html><title>A</title><p>A");
  for (const auto& tongue : tongues) {
    SCOPED_TRACE(tongue.code);
    LiveTolva tolva(LiveTolva::probeFor("new-space-dialog-" + tongue.code), false);
    std::ofstream(tolva.run.settingsFile())
        << json{{"bench", true}, {"spaces", true}, {"sidebar", false}, {"tongue", tongue.code}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/a"), "A").empty());
    ASSERT_TRUE(tolva.clickPage());
    ASSERT_TRUE(tolva.hands.key("ctrl+s"));
    ASSERT_TRUE(tolva.until([&] { return tolva.probe().value("folded", false); }, 10));

    // The window in the screen's top-left corner, the pointer pushed against the top edge: the bar peeks.
    ASSERT_TRUE(tolva.toCorner());
    auto box = tolva.window();
    ASSERT_TRUE(box);
    ASSERT_TRUE(tolva.hands.move(box->width / 2, 0));
    ASSERT_TRUE(tolva.until([&] { return tolva.probe().value("peeking", false); }, 10));

    // The space dot of the peeking bar opens the space menu; its "New Space…" is chosen.
    const json dot = still(tolva, [&] { return listItem(tolva, "dot"); });
    ASSERT_TRUE(dot.is_array());
    ASSERT_TRUE(tolva.clickIn(dot));
    const json item = still(tolva, [&] { return spaceMenuItem(tolva, tongue.item); });
    ASSERT_TRUE(item.is_array()) << tolva.probe()["spaceMenu"].dump();
    ASSERT_TRUE(tolva.clickIn(item));

    // The dialog holds the keyboard; no card was slid into the bar.
    json seen;
    ASSERT_TRUE(tolva.until([&] {
      seen = tolva.ask({{"do", "probe"}, {"labels", true}}, 30);
      return seen.value("key", "").find("\u201C" + tongue.title + "\u201D") != std::string::npos;
    }, 10)) << seen.value("key", "");
    EXPECT_EQ(tolva.ask({{"do", "space"}})["making"], false);
    tolva.shot("new-space-dialog-" + tongue.code);
    ASSERT_TRUE(tolva.hands.type("  Errands "));
    ASSERT_TRUE(tolva.hands.key("Return"));

    json report;
    EXPECT_TRUE(tolva.until([&] {
      report = tolva.ask({{"do", "space"}});
      return report["spaces"].size() == 2 && report["current"] == "Errands";
    }, 10)) << report.dump();
    EXPECT_EQ(report["spaces"][1]["name"], "Errands");
    EXPECT_EQ(report["spaces"][1]["shared"], true);  // the box for starting signed out was left off
    EXPECT_EQ(report["making"], false);
    EXPECT_EQ(tolva.crashLog(), "");
  }
}

// With the sidebar on screen, "New Space…" slides the sidebar to the new-space card, which stands in the
// sidebar's own width: the column does not grow to the width of the card's sentences, and the page beside
// it stays where it was. In English and in Russian, whose sentences are longer.
TEST(NewSpaceDialog, TheCardInTheSidebarKeepsTheSidebarsWidth) {
  TestServer server;
  server.page("/a", "<!doctype html><title>A</title><p>a");
  for (const std::string code : {"en", "ru"}) {
    SCOPED_TRACE(code);
    LiveTolva tolva(LiveTolva::probeFor("new-space-card-" + code), false);
    std::ofstream(tolva.run.settingsFile())
        << json{{"bench", true}, {"spaces", true}, {"sidebar", true}, {"tongue", code}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/a"), "A").empty());
    const json before = still(tolva, [&] { return listItem(tolva, "sidebar"); });
    ASSERT_TRUE(before.is_array());
    EXPECT_EQ(before[2], 232);

    const json dot = still(tolva, [&] { return listItem(tolva, "dot"); });
    ASSERT_TRUE(dot.is_array());
    ASSERT_TRUE(tolva.clickIn(dot));
    const std::string name = code == "ru" ? "Новое пространство…" : "New Space…";
    const json item = still(tolva, [&] { return spaceMenuItem(tolva, name); });
    ASSERT_TRUE(item.is_array()) << tolva.probe()["spaceMenu"].dump();
    ASSERT_TRUE(tolva.clickIn(item));
    ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "space"}})["making"] == true; }, 10));

    const json during = still(tolva, [&] { return listItem(tolva, "sidebar"); });
    ASSERT_TRUE(during.is_array());
    EXPECT_EQ(during, before);
    tolva.shot("layout-new-space-card-" + code);
    EXPECT_EQ(tolva.crashLog(), "");
  }
}
