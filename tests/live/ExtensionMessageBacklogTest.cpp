// An extension's worker broadcasting in a loop on the real program: a page opened while it does hears
// only what the worker sent once the page listened, never the messages that were still on their way
// when it came.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::writeFile;

namespace extension_message_backlog_test {

namespace fs = std::filesystem;

// The worker numbers its messages and sends them as fast as it can once a page says "start"; every tenth
// of a second it tells the test's server, past the browser, how far it has come.
void writeExtension(const fs::path& folder, const std::string& server) {
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Loud Worker"},
                                           {"version", "1.0"},
                                           {"host_permissions", json::array({"http://127.0.0.1/*"})},
                                           {"background", {{"service_worker", "worker.js"}}}}
                                          .dump());
  writeFile(folder / "worker.js",
            "let n = 0, loop = 0, told = 0;\n"
            "chrome.runtime.onMessage.addListener((message) => {\n"
            "  if (message === 'start' && !loop) loop = setInterval(() => {\n"
            "    for (let i = 0; i < 1000; i++) chrome.runtime.sendMessage({n: ++n, t: Date.now()}).catch(() => {});\n"
            "    if (Date.now() - told > 100) { told = Date.now(); fetch('" + server + "at?n=' + n, {mode: 'no-cors'}); }\n"
            "  }, 0);\n"
            "  if (message === 'stop') { clearInterval(loop); loop = 0; }\n"
            "});\n");
  // Each page notes the lowest number it heard, and how many it heard that the worker had sent a good while
  // (50 ms, far beyond the clock's rounding) before the page listened: the worker stamps each message with
  // the system's clock before sending it.
  writeFile(folder / "page.html", "<!doctype html><title>Listener</title><script src='page.js'></script>");
  writeFile(folder / "page.js",
            "window.heard = {count: 0, lowest: 0, earlier: 0};\n"
            "const since = Date.now();\n"
            "chrome.runtime.onMessage.addListener((m) => {\n"
            "  if (!m || typeof m.n !== 'number') return;\n"
            "  const h = window.heard;\n"
            "  if (!h.count || m.n < h.lowest) h.lowest = m.n;\n"
            "  if (m.t < since - 50) h.earlier++;\n"
            "  h.count++;\n"
            "});\n");
}

json heard(LiveTolva& tolva, const std::string& tab) {
  json seen = tolva.ask({{"do", "eval"}, {"id", tab}, {"js", "JSON.stringify(window.heard || null)"}});
  return seen["value"].is_string() ? json::parse(seen["value"].get<std::string>(), nullptr, false) : json();
}


TEST(ExtensionMessageBacklogLive, APageOpenedDuringABroadcastHearsOnlyWhatWasSentAfterItListened) {
  TestServer server;
  std::atomic<long> reached{0};
  server.handle("/at", [&](const TestServer::Request& request) {
    const auto at = request.query.find("n=");
    if (at != std::string::npos) reached = std::stol(request.query.substr(at + 2));
    return TestServer::Reply{};
  });
  tolva::test::TempDir work;
  writeExtension(work / "loud", server.url("/"));
  LiveTolva tolva(LiveTolva::probeFor("extension-backlog"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", (work / "loud").string()}})["started"], true);
  std::string id;
  ASSERT_TRUE(tolva.until([&] {
    json list = tolva.ask({{"do", "extensions"}})["extensions"];
    if (!list.is_array() || list.size() != 1 || list[0]["loaded"] != true) return false;
    id = list[0]["id"];
    return list[0]["background"] == "running";
  }));
  auto open = [&] {
    json opened = tolva.ask({{"do", "ext-page"}, {"id", id}, {"path", "page.html"}});
    if (!opened["id"].is_string()) return std::string();
    const std::string tab = opened["id"];
    return tolva.ask({{"do", "wait"}, {"id", tab}, {"seconds", 30}})["title"] == "Listener" ? tab : std::string();
  };
  const std::string first = open();
  ASSERT_FALSE(first.empty());
  tolva.ask({{"do", "eval"}, {"id", first}, {"js", "chrome.runtime.sendMessage('start'); 1"}});
  // Well into the loop before the second page comes: every number up to `before` left the worker earlier.
  ASSERT_TRUE(tolva.until([&] { return reached.load() >= 20000; })) << reached.load();
  const long before = reached.load();
  const std::string second = open();
  ASSERT_FALSE(second.empty());
  json late;
  EXPECT_TRUE(tolva.until([&] {
    late = heard(tolva, second);
    return late.is_object() && late["count"].get<long>() > 0;
  })) << late.dump();
  tolva.ask({{"do", "eval"}, {"id", first}, {"js", "chrome.runtime.sendMessage('stop'); 1"}});
  ASSERT_TRUE(late.is_object()) << late.dump();
  EXPECT_GT(late["lowest"].get<long>(), before) << late.dump();
  EXPECT_EQ(late["earlier"], 0) << late.dump();
  // The first page, there all along, heard the loop from its start.
  json early = heard(tolva, first);
  ASSERT_TRUE(early.is_object());
  EXPECT_EQ(early["lowest"], 1) << early.dump();
  EXPECT_TRUE(tolva.run.alive());
}

}  // namespace extension_message_backlog_test
