// A session of ten thousand tabs: the window comes up and answers about as soon as with one tab, a new tab
// takes a typed address at once, the strip follows the selection across the whole list, and every tab is
// still there on quit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace large_session {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// `count` tabs restored from a session, the last one selected, in the strip at the top or the sidebar.
// `firstTitle`, when given, is the first tab's title.
void plant(LiveTolva& tolva, const TestServer& server, int count, bool sidebar = false,
           const std::string& firstTitle = "") {
  fs::create_directories(tolva.run.support);
  json tabs = json::array();
  for (int i = 0; i < count; ++i)
    tabs.push_back({{"url", server.url("/s" + std::to_string(i))},
                    {"title", i == 0 && !firstTitle.empty() ? firstTitle : "Page s" + std::to_string(i)}});
  std::ofstream(tolva.run.support / "session.json") << json{{"tabs", tabs}, {"active", count - 1}}.dump();
  fs::create_directories(tolva.run.settingsFile().parent_path());
  std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"sidebar", sidebar}, {"welcomed", true}}.dump();
}

// Seconds from the start to the first answer that lists the tabs, and that answer.
double firstAnswer(LiveTolva& tolva, json& tabs) {
  const auto started = Clock::now();
  tolva.start();
  if (!tolva.ready()) return -1;
  tolva.until([&] {
    tabs = tolva.ask({{"do", "tabs"}})["tabs"];
    return tabs.is_array() && !tabs.empty();
  });
  return std::chrono::duration<double>(Clock::now() - started).count();
}

// The UI process's resident memory in MB.
double residentMB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return -1;
}

// The sidebar's rows drawn inside the window, by title.
std::map<std::string, json> rowsInView(LiveTolva& tolva, int& reported) {
  std::map<std::string, json> out;
  reported = 0;
  const json seen = tolva.probe();
  int height = 0;
  for (const auto& shown : seen.value("windows", json::array()))
    if (shown.value("kind", "") == "GtkApplicationWindow" && shown["frame"].is_array())
      height = shown["frame"][3].get<int>();
  for (const auto& item : seen.value("list", json::array())) {
    if (item["kind"] != "row") continue;
    ++reported;
    const json& frame = item["frame"];
    // Below the column's top band and above its bottom bar.
    if (frame[1].get<int>() >= 52 && frame[1].get<int>() + frame[3].get<int>() <= height - 46)
      out[item.value("text", "")] = frame;
  }
  return out;
}

}  // namespace large_session

TEST(LargeSession, TenThousandTabsAnswerAndTakeATypedAddressSoonAfterStart) {
  constexpr int count = 10000;
  TestServer server;
  server.page("/typed", "<!doctype html><title>Typed</title><p>typed");

  // The same machine's start with one tab sets the measure: a busy machine slows both alike.
  double one = 0, oneMemory = 0;
  {
    LiveTolva tolva(LiveTolva::probeFor("large-session-one"), false);
    large_session::plant(tolva, server, 1);
    json tabs;
    one = large_session::firstAnswer(tolva, tabs);
    ASSERT_GT(one, 0);
    ASSERT_EQ(tabs.size(), 1u);
    tolva.until([&] { return tolva.ask({{"do", "tabs"}})["tabs"][0].value("loading", true) == false; });
    oneMemory = large_session::residentMB(tolva.run.pid);
    tolva.run.stop();
  }

  LiveTolva tolva(LiveTolva::probeFor("large-session"), false);
  // A title with quotes, a backslash, markup and Cyrillic comes back as it was stored.
  const std::string odd = "Ковш \"ковчег\" \\ <b>&amp; here";
  large_session::plant(tolva, server, count, false, odd);
  json tabs;
  const double many = large_session::firstAnswer(tolva, tabs);
  ASSERT_GT(many, 0) << tolva.crashLog();
  ASSERT_EQ(tabs.size(), static_cast<std::size_t>(count));
  // Every tab comes back whole, in the session's order, with an id of its own; the last one is selected.
  std::set<std::string> ids;
  int active = -1, wrong = 0;
  json firstWrong;
  for (int i = 0; i < count; ++i) {
    const json& tab = tabs[i];
    const std::string title = i == 0 ? odd : "Page s" + std::to_string(i);
    if (tab.size() != 18 || tab.value("url", "") != server.url("/s" + std::to_string(i)) ||
        tab.value("title", "") != title || tab.value("bench", true) || tab.value("shy", true)) {
      if (!wrong++) firstWrong = tab;
    }
    ids.insert(tab.value("id", ""));
    if (tab.value("active", false)) active = active == -1 ? i : -2;
  }
  EXPECT_EQ(wrong, 0) << firstWrong.dump();
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(active, count - 1);
  // Within the 5 s asked for, or four one-tab starts where a busy machine is slower than that.
  EXPECT_LE(many, std::max(5.0, 4 * one)) << "one tab: " << one << " s";
  std::fprintf(stderr, "first answer: %.2f s with one tab, %.2f s with %d\n", one, many, count);

  // Ctrl+T and an address typed key by key load at once.
  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  ASSERT_TRUE(tolva.hands.type(server.url("/typed").substr(7)));
  ASSERT_TRUE(tolva.hands.key("Return"));
  EXPECT_TRUE(tolva.until([&] { return server.hits("/typed") > 0; }, 30));
  tabs = tolva.ask({{"do", "tabs"}})["tabs"];
  EXPECT_EQ(tabs.size(), static_cast<std::size_t>(count + 1));

  // Next tab from the last goes round to the first: the strip scrolls back to its start, where that
  // pill is drawn, highlighted.
  ASSERT_TRUE(tolva.hands.key("ctrl+Tab"));
  json seen;
  EXPECT_TRUE(tolva.until([&] {
    json now = tolva.ask({{"do", "tabs"}})["tabs"];
    if (!now.is_array() || now.empty() || now[0].value("active", false) != true) return false;
    seen = tolva.probe();
    int leftmost = 1 << 20;
    for (const auto& item : seen.value("list", json::array()))
      if (item["kind"] == "pill") leftmost = std::min(leftmost, item["frame"][0].get<int>());
    return seen["highlight"].is_array() && seen["highlight"][0] == leftmost && leftmost >= 100 && leftmost < 200;
  }, 30)) << seen["highlight"].dump() << " " << seen["list"].dump().substr(0, 2000);
  tolva.shot("large-session-strip");

  // The window holds a few hundred megabytes more than with one tab at the most.
  const double memory = large_session::residentMB(tolva.run.pid);
  EXPECT_LE(memory - oneMemory, 300) << memory << " MB against " << oneMemory << " MB with one tab";

  // Every tab is written on quit.
  tolva.run.stop();
  json kept = json::parse(std::ifstream(tolva.run.support / "session.json"), nullptr, false);
  ASSERT_TRUE(kept.is_object());
  EXPECT_EQ(kept["tabs"].size(), static_cast<std::size_t>(count + 1));
  EXPECT_EQ(tolva.crashLog(), "");
}

// A sidebar of many tabs starts with the selected (last) tab's row in view and has rows for the tabs near
// the view only: rolling the wheel up the column brings rows far up the list into view, and a click on one
// selects its tab.
TEST(LargeSession, RowsFarUpTheSidebarComeIntoViewAndSelectTheirTabs) {
  constexpr int count = 400;
  const std::string last = "Page s" + std::to_string(count - 1);
  TestServer server;
  LiveTolva tolva(LiveTolva::probeFor("large-session-side"), false);
  large_session::plant(tolva, server, count, true);
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  int reported = 0;
  std::map<std::string, json> shown;
  ASSERT_TRUE(tolva.until([&] {
    shown = large_session::rowsInView(tolva, reported);
    return shown.count(last) > 0;
  }, 30)) << reported << " rows, first in view: " << (shown.empty() ? "none" : shown.begin()->first);
  // Rows are made for the tabs near the view, not for every tab.
  EXPECT_LT(reported, count / 2);
  tolva.shot("large-session-sidebar-start");

  auto origin = tolva.origin();
  ASSERT_TRUE(origin);
  const json row = shown[last];
  ASSERT_TRUE(tolva.hands.move(origin->first + row[0].get<int>() + row[2].get<int>() / 2,
                               origin->second + row[1].get<int>() + row[3].get<int>() / 2));
  ASSERT_TRUE(tolva.hands.run({"click", "--repeat", "80", "--delay", "10", "4"}));
  // The row in the middle of the column is far up the list, and stays put.
  auto number = [](const std::string& title) { return std::stoi(title.substr(6)); };
  std::string far;
  json frame;
  ASSERT_TRUE(tolva.until([&] {
    shown = large_session::rowsInView(tolva, reported);
    std::string middle;
    int nearest = 1 << 20;
    for (const auto& [title, at] : shown)
      if (title.rfind("Page s", 0) == 0 && std::abs(at[1].get<int>() + at[3].get<int>() / 2 - 400) < nearest) {
        nearest = std::abs(at[1].get<int>() + at[3].get<int>() / 2 - 400);
        middle = title;
      }
    const bool still = !middle.empty() && number(middle) <= count - 100 && middle == far && shown[middle] == frame;
    far = middle;
    frame = middle.empty() ? json() : shown[middle];
    return still;
  }, 30)) << reported << " rows, in the middle: " << far;
  tolva.shot("large-session-sidebar");
  ASSERT_TRUE(tolva.clickIn(frame));
  const std::string wanted = "/s" + far.substr(6);
  json tabs;
  EXPECT_TRUE(tolva.until([&] {
    tabs = tolva.ask({{"do", "tabs"}})["tabs"];
    for (const auto& tab : tabs)
      if (tab.value("active", false)) {
        const std::string url = tab.value("url", "");
        return url.size() >= wanted.size() && url.compare(url.size() - wanted.size(), wanted.size(), wanted) == 0;
      }
    return false;
  }, 20)) << far;
  EXPECT_EQ(tolva.crashLog(), "");
}
