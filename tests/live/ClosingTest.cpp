#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::Hands;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::sizedPage;
using tolva::test::TestServer;
using tolva::test::titledPage;

namespace {

bool has(const json& tabs, const std::string& title) {
  for (const auto& tab : tabs)
    if (tab["title"] == title) return true;
  return false;
}

// ---- Closing a tab, every way a person closes one, the shown tab and one behind it ----

enum class Way { ctrlW, closeButton, middleClick, tabMenu };

struct CloseCase {
  const char* name;
  Way way;
  bool active;  // the tab shown, or the first one while the last is shown
};

class ClosingTab : public testing::TestWithParam<CloseCase> {};

TEST_P(ClosingTab, ClosesThatTabAndTolvaLivesOn) {
  const CloseCase& c = GetParam();
  TestServer server;
  for (const char* title : {"One", "Two", "Three"}) server.page(std::string("/") + title, titledPage(title));
  LiveTolva tolva(LiveTolva::probeFor(std::string("close-") + c.name));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/One"), "One").empty());
  auto window = tolva.window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_FALSE(LiveTabs::openLoaded(tolva, server.url("/Two"), "Two").empty());
  ASSERT_FALSE(LiveTabs::openLoaded(tolva, server.url("/Three"), "Three").empty());

  // The page has the keys, as after reading it.
  ASSERT_TRUE(tolva.clickPage());
  const int index = c.active ? 2 : 0;
  const std::string closing = c.active ? "Three" : "One";
  const LiveTabs::Pill pill = LiveTabs::pillAt(*window, index);
  switch (c.way) {
    case Way::ctrlW: ASSERT_TRUE(tolva.hands.key("ctrl+w")); break;
    case Way::closeButton: {
      // The button shows while the pointer is over the pill: clicked once the probe finds it drawn.
      ASSERT_TRUE(tolva.hands.move(pill.middleX(), pill.middleY()));
      json frame;
      ASSERT_TRUE(tolva.until([&] {
        const json seen = tolva.ask({{"do", "probe"}}, 30);
        if (!seen.is_object() || !seen["list"].is_array()) return false;
        for (const auto& item : seen["list"])
          if (item["kind"] == "close") frame = item["frame"];
        return frame.is_array();
      })) << "no close button drawn";
      ASSERT_TRUE(tolva.clickIn(frame));
      break;
    }
    case Way::middleClick: ASSERT_TRUE(tolva.hands.clickAt(pill.middleX(), pill.middleY(), 2)); break;
    case Way::tabMenu: {
      ASSERT_TRUE(tolva.hands.clickAt(pill.middleX(), pill.middleY(), 3));
      // Close Tab is the eighth item of the menu of a loaded, unpinned tab; the menu opens on the first.
      tolva::test::TestLoop::spin(0.5);
      for (int i = 0; i < 7; ++i) ASSERT_TRUE(tolva.hands.key("Down"));
      ASSERT_TRUE(tolva.hands.key("Return"));
      break;
    }
  }
  json tabs;
  EXPECT_TRUE(tolva.until([&] {
    if (!tolva.run.alive()) return true;
    tabs = LiveTabs::list(tolva);
    return tabs.size() == 2 && !has(tabs, closing);
  }, 15)) << tabs.dump();
  // What the closing set off runs from the loop; the program must still answer after it.
  tolva::test::TestLoop::spin(1.0);
  ASSERT_TRUE(tolva.run.alive()) << tolva.crashLog();
  EXPECT_EQ(tolva.crashLog(), "");
  tabs = LiveTabs::list(tolva);
  EXPECT_EQ(tabs.size(), 2u) << tabs.dump();
  EXPECT_FALSE(has(tabs, closing)) << tabs.dump();
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingTab,
                         testing::Values(CloseCase{"ctrlw", Way::ctrlW, true},
                                         CloseCase{"button", Way::closeButton, true},
                                         CloseCase{"buttonbehind", Way::closeButton, false},
                                         CloseCase{"middle", Way::middleClick, true},
                                         CloseCase{"middlebehind", Way::middleClick, false},
                                         CloseCase{"menu", Way::tabMenu, true},
                                         CloseCase{"menubehind", Way::tabMenu, false}),
                         [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// ---- The page goes away on its own ----

// A page closes its own window: its tab goes, and the tab beside it takes the stage.
TEST(Closing, APageClosingItselfClosesItsTab) {
  TestServer server;
  server.page("/One", titledPage("One"));
  server.page("/closer", sizedPage("Closer", "<button style='width:100vw;height:100vh' "
                                             "onclick='window.close()'>Close</button>"));
  LiveTolva tolva(LiveTolva::probeFor("close-self"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/One"), "One").empty());
  ASSERT_FALSE(LiveTabs::openLoaded(tolva, server.url("/closer"), "Closer").empty());
  ASSERT_TRUE(tolva.clickPage());
  json tabs;
  EXPECT_TRUE(tolva.until([&] {
    if (!tolva.run.alive()) return true;
    tabs = LiveTabs::list(tolva);
    return tabs.size() == 1;
  }, 15)) << tabs.dump();
  tolva::test::TestLoop::spin(1.0);
  ASSERT_TRUE(tolva.run.alive()) << tolva.crashLog();
  EXPECT_EQ(tolva.crashLog(), "");
  tabs = LiveTabs::list(tolva);
  ASSERT_EQ(tabs.size(), 1u) << tabs.dump();
  EXPECT_EQ(tabs[0]["title"], "One");
}

// The processes of the program whose name begins so, children of children included.
std::set<pid_t> descendants(pid_t root, const std::string& name) {
  std::set<pid_t> found, parents{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      pid_t pid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
      if (pid <= 0 || parents.count(pid)) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      pid_t parent = 0;
      char state = 0;
      std::istringstream rest(line.substr(close + 2));
      rest >> state >> parent;
      if (!parents.count(parent)) continue;
      parents.insert(pid);
      grew = true;
      std::ifstream comm(entry.path() / "comm");
      std::string command;
      std::getline(comm, command);
      if (command.rfind(name, 0) == 0) found.insert(pid);
    }
  }
  return found;
}

// The web process of the shown page is killed: the tab recovers its page and Tolva lives.
TEST(Closing, AKilledWebProcessIsRecoveredAndTolvaLivesOn) {
  TestServer server;
  // Each load of the page has a title of its own.
  server.page("/counted", "<!doctype html><script>document.title = 'Load ' + Date.now() + Math.random()</script>"
                          "<body style='height:2000px'><p>Counted.</p>");
  LiveTolva tolva(LiveTolva::probeFor("close-killed"));
  ASSERT_TRUE(tolva.ready());
  json tabs = LiveTabs::list(tolva);
  ASSERT_FALSE(tabs.empty());
  const std::string id = tabs[0]["id"];
  tolva.ask({{"do", "go"}, {"id", id}, {"url", server.url("/counted")}});
  std::string first;
  ASSERT_TRUE(tolva.until([&] {
    first = LiveTabs::list(tolva)[0]["title"];
    return first.rfind("Load ", 0) == 0;
  }, 30));
  ASSERT_TRUE(tolva.clickPage());

  std::set<pid_t> pages = descendants(tolva.run.pid, "WebKitWebProces");
  ASSERT_FALSE(pages.empty());
  for (pid_t pid : pages) ::kill(pid, SIGKILL);
  std::string again;
  EXPECT_TRUE(tolva.until([&] {
    if (!tolva.run.alive()) return true;
    json now = LiveTabs::list(tolva);
    again = now.empty() ? "" : now[0]["title"].get<std::string>();
    return again.rfind("Load ", 0) == 0 && again != first;
  }, 30)) << again;
  tolva::test::TestLoop::spin(1.0);
  ASSERT_TRUE(tolva.run.alive()) << tolva.crashLog();
  EXPECT_EQ(tolva.crashLog(), "");
  EXPECT_NE(again, first);
}

// Every web process is killed: the shown tab gets its page back and the tabs behind it keep their titles
// (they load again when chosen), not their addresses.
TEST(Closing, TabsKeepTheirTitlesWhenTheirWebProcessesAreKilled) {
  TestServer server;
  server.page("/One", titledPage("One"));
  server.page("/Two", titledPage("Two"));
  LiveTolva tolva(LiveTolva::probeFor("close-titles"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/One"), "One").empty());
  ASSERT_FALSE(LiveTabs::openLoaded(tolva, server.url("/Two"), "Two").empty());

  std::set<pid_t> pages = descendants(tolva.run.pid, "WebKitWebProces");
  ASSERT_FALSE(pages.empty());
  for (pid_t pid : pages) ::kill(pid, SIGKILL);
  for (pid_t pid : pages)
    ASSERT_TRUE(tolva.until([&] { return ::kill(pid, 0) != 0; }, 10)) << "web process " << pid << " lives on";
  json tabs;
  auto titles = [&] {
    tabs = LiveTabs::list(tolva);
    std::vector<std::string> seen;
    for (const auto& tab : tabs) seen.push_back(tab.value("title", ""));
    return seen;
  };
  // Long enough for the engine to have told of every page's end and the shown one to have come back.
  tolva::test::TestLoop::spin(2.0);
  ASSERT_TRUE(tolva.until([&] { return titles() == std::vector<std::string>{"One", "Two"}; }, 20)) << tabs.dump();
  ASSERT_TRUE(tolva.run.alive()) << tolva.crashLog();
  EXPECT_EQ(tolva.crashLog(), "");
}

// A restored page that closes itself at start must not take every start down with it.
TEST(Closing, ARestoredPageClosingItselfAtStartLeavesTolvaRunning) {
  TestServer server;
  server.page("/One", titledPage("One"));
  server.page("/leaver", "<!doctype html><title>Leaver</title><script>setTimeout(() => window.close(), 500)</script>");
  LiveTolva tolva(LiveTolva::probeFor("close-restored"), false);
  std::filesystem::create_directories(tolva.run.support);
  std::ofstream(tolva.run.support / "session.json")
      << json{{"tabs", {{{"url", server.url("/One")}, {"title", "One"}}, {{"url", server.url("/leaver")}, {"title", "Leaver"}}}},
              {"active", 1}}
             .dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  json tabs;
  EXPECT_TRUE(tolva.until([&] {
    if (!tolva.run.alive()) return true;
    tabs = LiveTabs::list(tolva);
    return server.hits("/leaver") > 0 && tabs.size() == 1;
  }, 20)) << tabs.dump();
  tolva::test::TestLoop::spin(1.0);
  ASSERT_TRUE(tolva.run.alive()) << tolva.crashLog();
  EXPECT_EQ(tolva.crashLog(), "");
  tabs = LiveTabs::list(tolva);
  ASSERT_EQ(tabs.size(), 1u) << tabs.dump();
  EXPECT_EQ(tabs[0]["url"], server.url("/One"));
}

}  // namespace
