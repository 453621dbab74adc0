#include <gtest/gtest.h>

#include <string>

#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

// "little" opens a little window for a link without showing it, keeps or closes the newest one, and
// reports the little windows and the tab list after each step.
TEST(LittleWindowCommand, OpensKeepsAndClosesLittleWindows) {
  TestServer server;
  server.page("/one", "<!doctype html><title>One</title>");
  server.page("/two", "<!doctype html><title>Two</title>");
  LiveTolva tolva(LiveTolva::probeFor("little"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));

  const json none = tolva.ask({{"do", "little"}, {"what", "keep"}});
  ASSERT_TRUE(none["tabs"].is_array()) << none.dump();
  EXPECT_EQ(none["littles"], json::array());
  const json tabs = none["tabs"];

  const std::string one = server.url("/one"), two = server.url("/two");
  const json opened = tolva.ask({{"do", "little"}, {"what", one}});
  EXPECT_EQ(opened["littles"], json::array({one})) << opened.dump();
  EXPECT_EQ(opened["tabs"], tabs);
  const json second = tolva.ask({{"do", "little"}, {"what", two}});
  EXPECT_EQ(second["littles"], json::array({one, two})) << second.dump();

  // The newest goes first: closing drops it, keeping moves the other's tab into the list.
  const json closed = tolva.ask({{"do", "little"}, {"what", "close"}});
  EXPECT_EQ(closed["littles"], json::array({one})) << closed.dump();
  EXPECT_EQ(closed["tabs"], tabs);
  const json kept = tolva.ask({{"do", "little"}, {"what", "keep"}});
  EXPECT_EQ(kept["littles"], json::array()) << kept.dump();
  EXPECT_EQ(kept["tabs"].size(), tabs.size() + 1) << kept.dump();
  EXPECT_EQ(kept["active"], "127.0.0.1") << kept.dump();

  const std::string refusal = "little needs a url, keep or close";
  for (const json& what : {json(), json(""), json(3), json("not a url")}) {
    json request = {{"do", "little"}};
    if (!what.is_null()) request["what"] = what;
    EXPECT_EQ(tolva.ask(request), json({{"error", refusal}})) << request.dump();
  }
  EXPECT_EQ(tolva.crashLog(), "");
}
