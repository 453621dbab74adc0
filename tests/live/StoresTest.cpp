#include <gtest/gtest.h>

#include <filesystem>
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

namespace {

// The first text told (announced or shown in the toast) that starts with `start`, or "".
std::string toldStarting(const json& probe, const std::string& start) {
  if (probe.is_object() && probe["announced"].is_array())
    for (const auto& text : probe["announced"])
      if (text.is_string() && text.get<std::string>().rfind(start, 0) == 0) return text;
  return "";
}

// A session that cannot be saved is said in the window, not dropped: here the session file's place holds a
// folder (root, who runs these tests, can write into a read-only one), so the next save's rename fails.
TEST(Stores, ASessionThatCannotBeSavedIsToldInTheWindow) {
  TestServer server;
  server.page("/One", titledPage("One"));
  LiveTolva tolva(LiveTolva::probeFor("unsaved-session"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());

  const auto session = tolva.run.support / "session.json";
  ASSERT_TRUE(tolva.until([&] {
    std::error_code ec;
    if (!std::filesystem::is_directory(session, ec)) {
      std::filesystem::remove(session, ec);
      std::filesystem::create_directory(session, ec);
    }
    return std::filesystem::is_directory(session, ec);
  }, 10));
  std::ofstream(session / "keeps-the-folder-from-being-replaced") << "";

  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/One"), "One").empty());
  const std::string start = "Tolva could not save your open tabs: ";
  json probe;
  ASSERT_TRUE(tolva.until([&] {
    probe = tolva.ask({{"do", "probe"}}, 30);
    return !toldStarting(probe, start).empty();
  })) << probe["announced"].dump();
  EXPECT_EQ(toldStarting(probe, start), start + "Is a directory");
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// Restored tabs come back in the file's order: a pinned entry that follows an unpinned one stays where
// the file put it, and the digit key for its place selects it.
TEST(Stores, RestoredTabsKeepTheFilesOrderPinnedOrNot) {
  TestServer server;
  server.page("/One", titledPage("One"));
  server.page("/Pinned", titledPage("Pinned"));
  server.page("/Two", titledPage("Two"));
  LiveTolva tolva(LiveTolva::probeFor("restore-order"), false);
  std::filesystem::create_directories(tolva.run.support);
  std::ofstream(tolva.run.support / "session.json")
      << json{{"tabs", {{{"url", server.url("/One")}, {"title", "One"}},
                        {{"url", server.url("/Pinned")}, {"title", "Pinned"}, {"pin", "P"}, {"name", "Mail"}},
                        {{"url", server.url("/Two")}, {"title", "Two"}}}},
              {"active", 0}}
             .dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    return tabs.size() == 3 && tabs[0]["title"] == "One" && tabs[0]["view"] == server.url("/One");
  })) << tabs.dump();
  EXPECT_EQ(tabs[1]["url"], server.url("/Pinned"));
  EXPECT_EQ(tabs[1]["name"], "Mail");
  EXPECT_EQ(tabs[1]["pinned"], true);
  EXPECT_EQ(tabs[0]["pinned"], false);
  EXPECT_EQ(tabs[2]["pinned"], false);

  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+2"));
  EXPECT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    return tabs.size() == 3 && tabs[1]["active"] == true && tabs[1]["view"] == server.url("/Pinned");
  })) << tabs.dump();
}

}  // namespace
