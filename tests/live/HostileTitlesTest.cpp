/*
 * Visits one page whose title hides a direction-changing character, then looks for that title in
 * three places, one after another. The tab's entry is read first, ctrl+y then opens the history
 * panel, and once Escape has closed it, typing in the address field brings up the offers. The
 * visit at the start supplies the title for all of them, so it has to come first. Each place must
 * show the plain text without the character.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

// A page's title that holds a right-to-left override would show "abc\u202Egnp.exe" as "abcexe.png": every
// list that shows it (the tab's pill, the history panel, the address field's offers) shows the characters
// in their order instead.
namespace hostile_titles_test {

// The same character as &#x202E; in the page's title, here as UTF-8 bytes, so a plain substring
// search finds it.
const std::string override_ = "\u202E";

bool anyHolds(const json& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const json& t) { return t.is_string() && t.get<std::string>().find(part) != std::string::npos; });
}

json labels(LiveTolva& tolva) { return tolva.ask({{"do", "probe"}, {"labels", true}}, 30)["labels"]; }

}  // namespace hostile_titles_test

using namespace hostile_titles_test;

TEST(HostileTitles, AnOverrideTurnsNoTitleAroundInAnyList) {
  TestServer server;
  server.page("/spoof", "<!doctype html><title>abc&#x202E;gnp.exe</title><p>Hello.");
  LiveTolva tolva(LiveTolva::probeFor("hostile-titles"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_FALSE(id.empty());
  tolva.ask({{"do", "go"}, {"id", id}, {"url", server.url("/spoof")}});
  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    // Waits for the part after the character, which is there whether or not the character was
    // removed. The exact comparison below then decides.
    return !tabs.empty() && tabs[0].value("title", "").find("gnp.exe") != std::string::npos;
  })) << tabs.dump();
  EXPECT_EQ(tabs[0]["title"], "abcgnp.exe");

  // The tab's pill.
  json seen;
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.probe()["list"];
    json texts = json::array();
    for (const auto& item : seen) texts.push_back(item.value("text", ""));
    return anyHolds(texts, "abcgnp.exe") && !anyHolds(texts, override_);
  }, 20)) << seen.dump();

  // The history panel.
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+y"));
  EXPECT_TRUE(tolva.until([&] {
    seen = labels(tolva);
    return anyHolds(seen, "abcgnp.exe");
  }, 20)) << seen.dump();
  // Checks the same labels in which the title was just found, so an empty panel can't pass.
  EXPECT_FALSE(anyHolds(seen, override_)) << seen.dump();
  tolva.shot("window-hostile-title-history");
  ASSERT_TRUE(tolva.hands.key("Escape"));

  // The address field's offers for the site.
  ASSERT_TRUE(tolva.until([&] { return tolva.probe()["history"] != true; }, 10));
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  ASSERT_TRUE(tolva.until([&] { return tolva.probe()["address"].value("focused", false); }, 20));
  ASSERT_TRUE(tolva.hands.type("127.0.0.1"));
  EXPECT_TRUE(tolva.until([&] {
    seen = labels(tolva);
    return anyHolds(seen, "abcgnp.exe");
  }, 20)) << seen.dump();
  EXPECT_FALSE(anyHolds(seen, override_)) << seen.dump();
  tolva.shot("window-hostile-title-offers");
}
