/*
 * Starts the browser afresh for each interface language, opens the two panels by keyboard and
 * looks for the expected prompt among the labels the probe reports. The passwords panel has to be
 * closed before the history panel is asked for, so the order of the key presses matters. Both
 * languages share one page server.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

// The search fields of the passwords panel (Ctrl+Alt+L) and the history panel (Ctrl+Y) say what they
// search, in the interface's language.
TEST(SearchPrompts, ThePasswordsAndHistoryFieldsSayWhatTheySearch) {
  struct Case {
    std::string tongue, passwords, history;
  };
  const Case cases[] = {
      {"en", "Search sites and accounts", "Search everywhere you have been"},
      {"ru", "Поиск по сайтам и учётным записям", "Поиск везде, где вы были"},
  };
  TestServer server;
  server.page("/plain", "<!doctype html><title>Plain</title><p>Plain page.");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tongue);
    LiveTolva tolva(LiveTolva::probeFor("prompts-" + c.tongue), false);
    std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
    // The temporary stream closes at the end of this statement, so the settings are fully on disk
    // before start() runs.
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", c.tongue}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
    json labels;
    // Asks anew until the exact text turns up or the wait ends; the last answer stays in labels
    // for the failure message.
    auto shows = [&](const std::string& text) {
      return tolva.until([&] {
        labels = tolva.ask({{"do", "probe"}, {"labels", true}}, 30)["labels"];
        return labels.is_array() && std::find(labels.begin(), labels.end(), text) != labels.end();
      }, 20);
    };
    ASSERT_TRUE(tolva.clickPage());
    ASSERT_TRUE(tolva.hands.key("ctrl+alt+l"));
    // EXPECT rather than ASSERT, so a wrong prompt here still lets the history field be checked.
    EXPECT_TRUE(shows(c.passwords)) << labels.dump();
    tolva.shot("window-passwords-search-" + c.tongue);
    ASSERT_TRUE(tolva.hands.key("Escape"));
    // A missing key reads as null, which also counts as closed.
    ASSERT_TRUE(tolva.until([&] { return tolva.probe()["passwords"] != true; }, 20));
    ASSERT_TRUE(tolva.clickPage());
    ASSERT_TRUE(tolva.hands.key("ctrl+y"));
    EXPECT_TRUE(shows(c.history)) << labels.dump();
    tolva.shot("window-history-search-" + c.tongue);
  }
}
