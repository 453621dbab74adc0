// The real program with an unpacked extension's request rules: a local page's script is never
// requested and its fetch is answered from the address the rule sends it to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"
#include "TolvaPaths.h"

namespace {

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

TEST(NetworkLive, AnExtensionsRulesBlockAndRedirectInTheProgram) {
  TestServer server;
  server.file("/blocked.js", "text/javascript", "window.blockedRan = true;");
  server.file("/old.txt", "text/plain", "old");
  server.file("/new.txt", "text/plain", "new");
  // The page reports through its title, which the test reads back from the program: "Net ", the
  // fetched text, then " ran" or " still". The script tag comes before the inline script, so
  // whether blocked.js ran is settled before the fetch starts.
  server.page("/net.html",
              "<!doctype html><title>Net</title><script src='/blocked.js'></script><script>"
              "fetch('/old.txt').then((r) => r.text()).then((t) => {"
              "  document.title = 'Net ' + t + (window.blockedRan ? ' ran' : ' still'); });"
              "</script>");

  LiveTolva tolva(LiveTolva::probeFor("netlive"), false);
  // A process takes its environment when it is launched, so the extension's folder has to be named
  // before start().
  tolva.run.environment.emplace_back(
      "TOLVA_TEST_EXTENSIONS", (std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "net-rules").string());
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_FALSE(id.empty());
  tolva.ask({{"do", "go"}, {"id", id}, {"url", server.url("/net.html")}});
  std::string title;
  // The page's own title is "Net" without a space, so looking for "Net " ends the wait only once
  // the fetch has written its result.
  EXPECT_TRUE(tolva.until([&] {
    json now = tolva.ask({{"do", "tabs"}}, 5);
    title = now["tabs"][0].value("title", "");
    return title.rfind("Net ", 0) == 0;
  }, 30)) << title;
  EXPECT_EQ(title, "Net new still");
  // The title alone can't tell a request that was never sent from one whose answer was dropped;
  // the server's counts can.
  EXPECT_EQ(server.hits("/blocked.js"), 0);
  EXPECT_EQ(server.hits("/old.txt"), 0);
  EXPECT_EQ(server.hits("/new.txt"), 1);
}

}  // namespace
