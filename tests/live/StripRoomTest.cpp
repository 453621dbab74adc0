// The tab strip at the window's default size keeps its trailing buttons inside the window however many
// tabs are open: the pills shrink (to their compact face once narrow) instead of pushing the buttons out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::writeFile;

namespace {

namespace fs = std::filesystem;

// `count` tabs restored from a session, the last one selected, each with a long title.
void startWithTabs(LiveTolva& tolva, const TestServer& server, int count) {
  fs::create_directories(tolva.run.support);
  json tabs = json::array();
  for (int i = 0; i < count; ++i)
    tabs.push_back({{"url", server.url("/t" + std::to_string(i))},
                    {"title", "Tab " + std::to_string(i) + " with a rather long title indeed"}});
  std::ofstream(tolva.run.support / "session.json") << json{{"tabs", tabs}, {"active", count - 1}}.dump();
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"sidebar", false}, {"welcomed", true}}.dump();
  tolva.start();
}

void servePages(TestServer& server, int count) {
  for (int i = 0; i < count; ++i)
    server.page("/t" + std::to_string(i), "<!doctype html><title>Tab " + std::to_string(i) +
                                              " with a rather long title indeed</title><p>" + std::to_string(i));
}

int windowWidth(const json& seen) {
  for (const auto& shown : seen.value("windows", json::array()))
    if (shown.value("kind", "") == "GtkApplicationWindow" && shown["frame"].is_array())
      return shown["frame"][2].get<int>();
  return 0;
}

bool inside(const json& frame, int width) {
  return frame.is_array() && frame[0].get<int>() >= 0 && frame[0].get<int>() + frame[2].get<int>() <= width;
}

// The strip's state once its tabs are all there and it has settled: two looks alike.
json settled(LiveTolva& tolva, int count) {
  json last, now;
  tolva.until([&] {
    now = tolva.ask({{"do", "probe"}}, 30);
    int pills = 0;
    for (const auto& item : now.value("list", json::array())) pills += item["kind"] == "pill";
    const bool same = pills == count && last.is_object() && now["list"] == last["list"] &&
                      now["extensionButtons"] == last["extensionButtons"];
    last = now;
    return same;
  }, 30);
  return now;
}

}  // namespace

TEST(StripRoom, TheButtonsStayInTheWindowAtAnyNumberOfTabs) {
  struct Case {
    int tabs;
    bool compact;  // the pills are narrow enough for their icon-only face
  } cases[] = {{5, false}, {7, false}, {14, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tabs) + " tabs");
    TestServer server;
    servePages(server, c.tabs);
    LiveTolva tolva(LiveTolva::probeFor("strip-room-" + std::to_string(c.tabs)), false);
    startWithTabs(tolva, server, c.tabs);
    ASSERT_TRUE(tolva.ready());
    const json seen = settled(tolva, c.tabs);
    const int width = windowWidth(seen);
    ASSERT_GT(width, 1000) << seen.dump();
    int doors = 0;
    for (const auto& item : seen["list"]) {
      if (item["kind"] == "door") {
        ++doors;
        EXPECT_TRUE(inside(item["frame"], width)) << item.dump() << " in a window " << width << " wide";
      }
      if (item["kind"] == "pill") {
        // Pills never take more than their share, and a narrow one shows its icon only (no title).
        EXPECT_LE(item["frame"][2].get<int>(), 186) << item.dump();
        if (c.compact) EXPECT_LT(item["frame"][2].get<int>(), 80) << item.dump();
        else EXPECT_NE(item["text"], "") << item.dump();
      }
    }
    // Back, forward, reload and bookmarks.
    EXPECT_GE(doors, 4) << seen["list"].dump();
    // The selected tab is in view, between the window buttons' band and the trailing buttons.
    ASSERT_TRUE(seen["highlight"].is_array()) << seen.dump();
    EXPECT_GE(seen["highlight"][0].get<int>(), 100) << seen["highlight"].dump();
    EXPECT_TRUE(inside(seen["highlight"], width)) << seen["highlight"].dump();
    EXPECT_EQ(tolva.crashLog(), "");
  }
}

// Five tabs and three pinned extensions: every extension button is in the window, and a real click on the
// third opens its popup.
TEST(StripRoom, ThePinnedExtensionButtonsStayInTheWindowAndOpenTheirPopups) {
  TestServer server;
  servePages(server, 5);
  tolva::test::TempDir work;
  LiveTolva tolva(LiveTolva::probeFor("strip-room-ext"), false);
  startWithTabs(tolva, server, 5);
  ASSERT_TRUE(tolva.ready());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  std::vector<std::string> ids;
  for (const char* name : {"First", "Second", "Third"}) {
    const fs::path folder = work / name;
    writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                             {"name", std::string(name) + " Helper"},
                                             {"version", "1.0"},
                                             {"action", {{"default_title", name}, {"default_popup", "popup.html"}}}}
                                            .dump());
    writeFile(folder / "popup.html", std::string("<!doctype html><title>") + name +
                                         " popup</title><body style='margin:0;width:200px;height:100px'><p>" + name);
    ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"], true);
    std::string id;
    ASSERT_TRUE(tolva.until([&] {
      for (const auto& e : tolva.ask({{"do", "extensions"}}).value("extensions", json::array()))
        if (e["name"] == std::string(name) + " Helper" && e["loaded"] == true) id = e["id"];
      return !id.empty();
    }));
    EXPECT_EQ(tolva.ask({{"do", "ext-pin"}, {"id", id}, {"on", true}})["pinned"], true);
    ids.push_back(id);
  }
  json seen;
  ASSERT_TRUE(tolva.until([&] {
    seen = settled(tolva, 5);
    return seen["extensionButtons"].is_array() && seen["extensionButtons"].size() == 3;
  })) << seen.dump();
  const int width = windowWidth(seen);
  json third;
  for (const auto& button : seen["extensionButtons"]) {
    EXPECT_TRUE(inside(button["frame"], width)) << button.dump() << " in a window " << width << " wide";
    if (button["id"] == ids[2]) third = button;
  }
  for (const auto& item : seen["list"])
    if (item["kind"] == "door") EXPECT_TRUE(inside(item["frame"], width)) << item.dump();
  ASSERT_TRUE(third.is_object()) << seen["extensionButtons"].dump();
  ASSERT_TRUE(tolva.clickIn(third["frame"]));
  EXPECT_TRUE(tolva.until([&] {
    json answer = tolva.ask({{"do", "ext-popup"}, {"id", ids[2]}});
    return answer["value"] == "Third popup";
  })) << tolva.ask({{"do", "ext-popup"}, {"id", ids[2]}}).dump();
  EXPECT_EQ(tolva.crashLog(), "");
}
