// An extension's worker that is busy, beside a loaded machine, on the real program: one that broadcasts to
// its pages as fast as it can answers late but lives, so it is not restarted, its broadcast keeps coming,
// a page opened meanwhile runs its script and a page's request is answered; one that hangs for good
// (a loop that never yields and sends nothing) is restarted, and the request that found it so gets an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>

#include "CrowdedProcessor.h"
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

namespace busy_worker_test {

namespace fs = std::filesystem;

// "start" sets off the broadcast (a thousand numbered messages each turn of the worker's loop, and every
// tenth of a second the count told to the test's server, past the browser); "hang" blocks the worker for
// good; {ask: n} is answered with n.
void writeExtension(const fs::path& folder, const std::string& server) {
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Busy Worker"},
                                           {"version", "1.0"},
                                           {"host_permissions", json::array({"http://127.0.0.1/*"})},
                                           {"background", {{"service_worker", "worker.js"}}}}
                                          .dump());
  writeFile(folder / "worker.js",
            "let n = 0, loop = 0, told = 0;\n"
            "chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {\n"
            "  if (message === 'start' && !loop) loop = setInterval(() => {\n"
            "    for (let i = 0; i < 1000; i++) chrome.runtime.sendMessage({n: ++n}).catch(() => {});\n"
            "    if (Date.now() - told > 100) { told = Date.now(); fetch('" + server + "at?n=' + n, {mode: 'no-cors'}); }\n"
            "  }, 0);\n"
            "  if (message === 'stop') { clearInterval(loop); loop = 0; }\n"
            "  if (message === 'hang') for (;;) {}\n"
            "  if (message && message.ask) sendResponse({answer: message.ask});\n"
            "});\n");
  // A page counts what it hears and keeps the answer to its request, or the error.
  writeFile(folder / "page.html", "<!doctype html><title>Listener</title><script src='page.js'></script>");
  writeFile(folder / "page.js",
            "window.heard = 0;\n"
            "window.ran = Date.now();\n"
            "chrome.runtime.onMessage.addListener((m) => { if (m && typeof m.n === 'number') window.heard++; });\n"
            "window.request = (n) => { window.reply = null;\n"
            "  chrome.runtime.sendMessage({ask: n}).then((r) => { window.reply = JSON.stringify(r); },\n"
            "    (e) => { window.reply = 'error: ' + e.message; }); };\n");
}

json record(LiveTolva& tolva) {
  json list = tolva.ask({{"do", "extensions"}})["extensions"];
  return list.is_array() && list.size() == 1 ? list[0] : json();
}

json evalIn(LiveTolva& tolva, const std::string& tab, const std::string& js) {
  return tolva.ask({{"do", "eval"}, {"id", tab}, {"js", js}})["value"];
}

TEST(BusyWorkerLive, ABusyWorkerKeepsRunningAndAHungOneIsRestarted) {
  TestServer server;
  std::atomic<long> reached{0};
  server.handle("/at", [&](const TestServer::Request& request) {
    const auto at = request.query.find("n=");
    if (at != std::string::npos) reached = std::stol(request.query.substr(at + 2));
    return TestServer::Reply{};
  });
  tolva::test::TempDir work;
  writeExtension(work / "busy", server.url("/"));
  LiveTolva tolva(LiveTolva::probeFor("busy-worker"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", (work / "busy").string()}})["started"], true);
  std::string id;
  ASSERT_TRUE(tolva.until([&] {
    const json one = record(tolva);
    if (!one.is_object() || one["loaded"] != true) return false;
    id = one["id"];
    return one["background"] == "running";
  }));
  auto open = [&] {
    json opened = tolva.ask({{"do", "ext-page"}, {"id", id}, {"path", "page.html"}});
    if (!opened["id"].is_string()) return std::string();
    const std::string tab = opened["id"];
    return tolva.ask({{"do", "wait"}, {"id", tab}, {"seconds", 30}})["title"] == "Listener" ? tab : std::string();
  };
  auto answer = [&](const std::string& tab, int n) {
    evalIn(tolva, tab, "request(" + std::to_string(n) + "); 1");
    json reply;
    tolva.until([&] { return (reply = evalIn(tolva, tab, "window.reply")).is_string(); });
    return reply;
  };

  const std::string first = open();
  ASSERT_FALSE(first.empty());
  tolva::test::CrowdedProcessor crowd(tolva.run.pid);
  evalIn(tolva, first, "chrome.runtime.sendMessage('start'); 1");
  // Far into the broadcast, well past the time a silent worker is checked.
  ASSERT_TRUE(tolva.until([&] { return reached.load() >= 100000; }, 120)) << reached.load();
  EXPECT_EQ(answer(first, 1), "{\"answer\":1}");
  const std::string second = open();
  EXPECT_FALSE(second.empty());
  EXPECT_EQ(answer(second, 2), "{\"answer\":2}");
  // The broadcast goes on and both pages hear it.
  const long since = reached.load();
  auto heard = [&](const std::string& tab) {
    const json count = evalIn(tolva, tab, "window.heard");
    return count.is_number() ? count.get<long>() : -1;
  };
  const long heardBefore = heard(second);
  EXPECT_TRUE(tolva.until([&] { return reached.load() > since + 20000; })) << reached.load();
  EXPECT_TRUE(tolva.until([&] { return heard(second) > heardBefore; })) << heardBefore;
  const std::string restarted = "restarted the extension: its worker stopped answering";
  auto restarts = [&](const json& one) {
    return one.is_object() ? std::count(one["reported"].begin(), one["reported"].end(), restarted) : 0;
  };
  json one = record(tolva);
  EXPECT_EQ(one["starts"], 1) << one.dump();
  EXPECT_EQ(restarts(one), 0) << one.dump();

  // Hung for good: a request gets an error in bounded time, the next one finds the worker silent and has
  // it started again, and a page opened then is answered.
  evalIn(tolva, first, "chrome.runtime.sendMessage('stop'); chrome.runtime.sendMessage('hang'); 1");
  EXPECT_EQ(answer(first, 3), "error: The receiving end did not take the message in time.");
  evalIn(tolva, first, "request(4); 1");
  EXPECT_TRUE(tolva.until([&] { return (one = record(tolva))["starts"] == 2 && one["background"] == "running"; }, 120))
      << one.dump();
  EXPECT_EQ(restarts(one), 1) << one.dump();
  const std::string third = open();
  ASSERT_FALSE(third.empty());
  EXPECT_EQ(answer(third, 5), "{\"answer\":5}");
  EXPECT_TRUE(tolva.run.alive());
}

}  // namespace busy_worker_test
