#include <gtest/gtest.h>

#include <unistd.h>

#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

std::string probeName(const std::string& what) { return what + std::to_string(::getpid()); }

// Loads the address in the program's first tab and waits for its title.
std::string loadFirstTab(LiveTolva& tolva, const std::string& url, const std::string& title) {
  json tabs = tolva.ask({{"do", "tabs"}});
  if (!tabs["tabs"].is_array() || tabs["tabs"].empty()) return "";
  const std::string id = tabs["tabs"][0]["id"];
  tolva.ask({{"do", "go"}, {"id", id}, {"url", url}});
  json waited = tolva.ask({{"do", "wait"}, {"id", id}, {"seconds", 30}});
  return waited["title"] == title ? id : "";
}

// The page shown goes away with its tab while another tab takes the stage.
TEST(Closing, CtrlWOnAClickedPageClosesItsTabAndTolvaLivesOn) {
  TestServer server;
  server.page("/note", "<!doctype html><title>Note</title><body style='height:2000px'><p>A note.</p>");
  LiveTolva tolva(probeName("close-ctrlw"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(loadFirstTab(tolva, server.url("/note"), "Note").empty());
  auto window = tolva.window();
  ASSERT_TRUE(window);
  const int middleX = window->x + window->width / 2, middleY = window->y + window->height / 2;

  // A second tab, opened by keys and loaded.
  ASSERT_TRUE(tolva.hands.clickAt(middleX, middleY));
  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = tolva.ask({{"do", "tabs"}}, 5);
    return tabs["tabs"].size() == 2;
  }, 10));
  tolva.ask({{"do", "go"}, {"id", tabs["tabs"][1]["id"]}, {"url", server.url("/note")}});
  ASSERT_TRUE(tolva.until([&] {
    tabs = tolva.ask({{"do", "tabs"}}, 5);
    return tabs["tabs"][1]["title"] == "Note";
  }, 20)) << tabs.dump();

  ASSERT_TRUE(tolva.hands.clickAt(middleX, middleY));
  ASSERT_TRUE(tolva.hands.key("ctrl+w"));
  EXPECT_TRUE(tolva.until([&] { return !tolva.run.alive() || tolva.ask({{"do", "tabs"}}, 5)["tabs"].size() == 1; }, 10));
  // A while for whatever the closing set off to run.
  tolva::test::TestLoop::spin(1.0);
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
  EXPECT_EQ(tolva.crashLog(), "");
}

}  // namespace
