#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

// The letter of the history panel's tile in the row that shows `title`, or "" when no such row is drawn.
std::string letterOfRow(const json& marks, const std::string& title) {
  for (const auto& mark : marks) {
    const std::string row = mark.value("row", "");
    if (row.rfind(title + "\n", 0) == 0) return mark.value("letter", "");
  }
  return "";
}

// Pages of one site at 127.0.0.1 visited, then the history panel opened with Ctrl+Y: each row's tile shows
// the first letter of its page's title (a title that starts with digits gives its first letter), a page
// without a title a dot; never the "1" of the address. In English and in Russian.
class HistoryLetters : public ::testing::TestWithParam<std::string> {};

TEST_P(HistoryLetters, ComeFromTitlesNeverFromTheAddress) {
  TestServer server;
  server.page("/apple", "<!doctype html><title>Apple pie</title><p>apple");
  server.page("/game", "<!doctype html><title>2048 \u2014 the game</title><p>game");
  server.page("/yula", "<!doctype html><title>\u044e\u043b\u0430</title><p>yula");
  server.page("/bare", "<!doctype html><p>no title here");
  LiveTolva tolva(LiveTolva::probeFor("history-letters-" + GetParam() + "-"), false);
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"tongue", GetParam()}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/apple"), "Apple pie");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/game"), "2048 \u2014 the game"));
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/yula"), "\u044e\u043b\u0430"));
  tolva.ask({{"do", "go"}, {"id", id}, {"url", server.url("/bare")}});
  tolva.ask({{"do", "wait"}, {"id", id}, {"seconds", 30}});
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+y"));

  const std::string bareKey = "127.0.0.1/bare";  // the history's key: the address without scheme and port
  json marks;
  ASSERT_TRUE(tolva.until([&] {
    json seen = tolva.ask({{"do", "probe"}, {"marks", true}}, 5);
    marks = seen["marks"];
    return seen["history"] == true && marks.is_array() && !letterOfRow(marks, "Apple pie").empty() &&
           !letterOfRow(marks, bareKey).empty();
  }, 20)) << marks.dump();
  tolva.shot("dlpaste-history-letters-" + GetParam());
  EXPECT_EQ(letterOfRow(marks, "Apple pie"), "A") << marks.dump();
  EXPECT_EQ(letterOfRow(marks, "2048 \u2014 the game"), "T") << marks.dump();
  EXPECT_EQ(letterOfRow(marks, "\u044e\u043b\u0430"), "\u042e") << marks.dump();
  EXPECT_EQ(letterOfRow(marks, bareKey), "\u2022") << marks.dump();
  for (const auto& mark : marks) {
    const std::string letter = mark.value("letter", "");
    EXPECT_FALSE(!letter.empty() && std::isdigit(static_cast<unsigned char>(letter[0]))) << mark.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(InEveryLanguage, HistoryLetters, ::testing::Values("en", "ru"));

}  // namespace
