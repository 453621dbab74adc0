#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ScreenGrab.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::ScreenGrab;
using tolva::test::TestLoop;
using tolva::test::TestServer;

// With "links.little" on, a link handed over by another program (`tolva <address>`) opens in a little
// window and its page loads there, before anyone keeps it; kept with Ctrl+O it is the tab on screen,
// without loading again.
TEST(LittleWindowLoad, ALinkFromAnotherProgramLoadsInTheLittleWindow) {
  TestServer server;
  std::atomic<int> asked = 0;
  server.handle("/x.html", [&](const TestServer::Request&) {
    ++asked;
    TestServer::Reply reply;
    reply.body = "<!doctype html><title>Little page</title><body style='font:32px sans-serif'><p>Read me and close me";
    return reply;
  });
  LiveTolva tolva(LiveTolva::probeFor("little-load"), false);
  std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
  json settings = json::object();
  if (std::ifstream in(tolva.run.settingsFile()); in) settings = json::parse(in, nullptr, false);
  settings["links.little"] = true;
  std::ofstream(tolva.run.settingsFile()) << settings.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  const std::size_t tabsBefore = LiveTabs::list(tolva).size();

  const std::string url = server.url("/x.html");
  ASSERT_TRUE(tolva.run.handOver({url}));
  ASSERT_TRUE(tolva.until([&] { return asked.load() > 0; })) << "the server was never asked for the page";
  EXPECT_EQ(LiveTabs::list(tolva).size(), tabsBefore);

  if (const char* folder = std::getenv("TOLVA_SHOTS")) {
    TestLoop::spin(1.5);
    std::istringstream size(tolva.hands.run({"getdisplaygeometry"}).value_or(""));
    int width = 0, height = 0;
    if (size >> width >> height)
      if (auto grab = ScreenGrab::take(tolva.screen.name(), 0, 0, width, height))
        grab->save(std::filesystem::path(folder) / "pages-little-window-loaded.png");
  }

  // Kept, it joins the tabs as the one on screen, with the page it already has.
  ASSERT_TRUE(tolva.hands.key("ctrl+o"));
  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = LiveTabs::list(tolva);
    return tabs.size() == tabsBefore + 1;
  })) << tabs.dump();
  json kept;
  EXPECT_TRUE(tolva.until([&] {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab.value("active", false)) kept = tab;
    return kept.value("title", "") == "Little page";
  })) << kept.dump();
  EXPECT_EQ(kept["url"], url) << kept.dump();
  EXPECT_EQ(asked.load(), 1);
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}
