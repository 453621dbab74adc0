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

namespace {

json addressOf(LiveTolva& tolva) {
  const json seen = tolva.ask({{"do", "probe"}}, 30);
  return seen.is_object() ? seen["address"] : json();
}

double scrolled(LiveTolva& tolva, const std::string& id) {
  const json answer = tolva.ask({{"do", "eval"}, {"id", id}, {"js", "scrollY"}});
  return answer.contains("value") && answer["value"].is_number() ? answer["value"].get<double>() : -1;
}

// The id of the shown tab once it has this title and is done loading; "" when that never came.
std::string shownWithTitle(LiveTolva& tolva, const std::string& title) {
  std::string id;
  tolva.until([&] {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab["active"] == true && tab["title"] == title && tab["loading"] == false) id = tab["id"];
    return !id.empty();
  }, 30);
  return id;
}

// Types the address into the field that has the keys, and Return.
void typeAddress(LiveTolva& tolva, const std::string& url) {
  ASSERT_TRUE(tolva.until([&] { return addressOf(tolva)["focused"] == true; }, 30)) << addressOf(tolva).dump();
  ASSERT_TRUE(tolva.hands.type(url));
  ASSERT_TRUE(tolva.until([&] { return addressOf(tolva)["text"] == url; }, 10)) << addressOf(tolva).dump();
  ASSERT_TRUE(tolva.hands.key("Return"));
}

// Presses the key once; true when the page then moves down from where it was.
bool keyScrolls(LiveTolva& tolva, const std::string& id, const std::string& key) {
  const double before = scrolled(tolva, id);
  if (!tolva.hands.key(key)) return false;
  return tolva.until([&] { return scrolled(tolva, id) > before; }, 10);
}

}  // namespace

// The page takes the keyboard once the address typed into the field loads, and when its tab is chosen
// with the keys: Space and Page Down scroll it with no click on it first.
TEST(PageKeys, ThePageTakesTheKeysAfterReturnAndATabSwitch) {
  TestServer server;
  server.page("/first", titledPage("First"));
  server.page("/second", titledPage("Second"));
  LiveTolva tolva(LiveTolva::probeFor("page-keys"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));

  typeAddress(tolva, server.url("/first"));
  const std::string first = shownWithTitle(tolva, "First");
  ASSERT_FALSE(first.empty()) << LiveTabs::list(tolva).dump();
  EXPECT_TRUE(keyScrolls(tolva, first, "space")) << scrolled(tolva, first);

  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  typeAddress(tolva, server.url("/second"));
  const std::string second = shownWithTitle(tolva, "Second");
  ASSERT_FALSE(second.empty()) << LiveTabs::list(tolva).dump();
  EXPECT_TRUE(keyScrolls(tolva, second, "Next")) << scrolled(tolva, second);

  ASSERT_TRUE(tolva.hands.key("ctrl+1"));
  ASSERT_EQ(shownWithTitle(tolva, "First"), first);
  EXPECT_TRUE(keyScrolls(tolva, first, "Next")) << scrolled(tolva, first);
  EXPECT_EQ(tolva.crashLog(), "");
}
