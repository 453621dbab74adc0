// The extension shim on the real program: an extension whose background and page carry the shim talks
// between them the way Chrome's do — the listener that keeps the channel answers, each end tells the
// others on the shared channel whether it answers, and a port's messages arrive once each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LiveTolva.h"
#include "ShimTemplate.h"
#include "TempDir.h"
#include "TestFiles.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::writeFile;

namespace {

namespace fs = std::filesystem;

// The worker carries the shim in front of its own code, the page loads it first, as preparation leaves them.
void writeExtension(const fs::path& folder) {
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Shim Friend"},
                                           {"version", "1.0"},
                                           {"permissions", {"nativeMessaging", "storage"}},
                                           {"background", {{"service_worker", "bg.js"}}}}
                                          .dump());
  const std::string shim = tolva::test::filledShim(json::array({"runtime.onConnect", "runtime.onMessage"}),
                                                   json::array({"/bg.js", "/page.js", "/tolva-shim.js"}));
  writeFile(folder / "tolva-shim.js", shim);
  writeFile(folder / "bg.js", "/* Tolva: Chrome APIs WebKit lacks, filled in (ExtensionShims) */\n" + shim +
                                  "\n/* Tolva: end of shim */\n" + R"JS(
chrome.runtime.onMessage.addListener(() => undefined);
chrome.runtime.onMessage.addListener((message, sender, respond) => {
  if (!message || message.ask === undefined) return undefined;
  setTimeout(() => respond({echo: message.ask, from: 'worker'}), 10);
  return true;
});
chrome.runtime.onConnect.addListener((port) => {
  let count = 0;
  port.onMessage.addListener((message) => port.postMessage({heard: message, count: ++count}));
});
)JS");
  writeFile(folder / "page.html",
            "<!doctype html><head><script src=\"/tolva-shim.js\"></script><title>Shim Page</title></head>"
            "<script src=\"page.js\"></script><p>page");
  writeFile(folder / "page.js", R"JS(
window.seen = [];
const watch = new BroadcastChannel('varnel-messages');
watch.onmessage = (e) => window.seen.push(e.data);
)JS");
}

TEST(ShimMessagingLive, ABackgroundAndItsPageAnswerAndTellEachOtherOverTheShim) {
  tolva::test::TempDir work;
  writeExtension(work / "friend");
  LiveTolva tolva(LiveTolva::probeFor("shim"));
  ASSERT_TRUE(tolva.ready());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", (work / "friend").string()}})["started"], true);
  std::string id;
  ASSERT_TRUE(tolva.until([&] {
    json list = tolva.ask({{"do", "extensions"}}, 20)["extensions"];
    if (!list.is_array() || list.size() != 1 || list[0]["loaded"] != true) return false;
    id = list[0]["id"];
    return true;
  }));
  json page = tolva.ask({{"do", "ext-page"}, {"id", id}, {"path", "page.html"}});
  ASSERT_TRUE(page["id"].is_string()) << page.dump();
  ASSERT_EQ(tolva.ask({{"do", "wait"}, {"id", page["id"]}, {"seconds", 30}})["title"], "Shim Page");
  auto eval = [&](const std::string& js) { return tolva.ask({{"do", "eval"}, {"id", page["id"]}, {"js", js}})["value"]; };
  EXPECT_EQ(eval("[window.__varnelShim, Object.keys(window).includes('__varnelShim')]"), json::parse("[true, false]"));
  EXPECT_EQ(eval("typeof chrome.bookmarks.getTree"), "function");

  // The worker's first listener passes, its second keeps the channel and answers; the page hears the
  // worker's verdict on the shared channel, and its own "passes" as the sender.
  eval("chrome.runtime.sendMessage({ask: 7}).then((r) => { window.reply = r; }); 1");
  json reply;
  EXPECT_TRUE(tolva.until([&] { return (reply = eval("window.reply")).is_object(); })) << reply.dump();
  EXPECT_EQ(reply, json::parse(R"({"echo": 7, "from": "worker"})"));
  json verdicts;
  EXPECT_TRUE(tolva.until([&] {
    verdicts = eval("seen.filter((p) => p.key === '{\"ask\":7}').map((p) => [p.from === 'worker' ? 'worker' : 'page', "
                    "p.verdict, p.heard]).sort()");
    return verdicts.is_array() && verdicts.size() == 2;
  })) << verdicts.dump();
  EXPECT_EQ(verdicts, json::parse(R"([["page", "passes", false], ["worker", "answers", true]])"));

  // What the page posts right after connecting reaches the worker once: the worker's count answers it.
  eval("window.portHeard = []; const port = chrome.runtime.connect({name: 'n'});"
       "port.onMessage.addListener((m) => window.portHeard.push(m));"
       "port.postMessage('one'); port.postMessage('two'); port.postMessage('three'); 1");
  json heard;
  EXPECT_TRUE(tolva.until([&] {
    heard = eval("window.portHeard");
    return heard.is_array() && heard.size() >= 3;
  })) << heard.dump();
  EXPECT_EQ(heard, json::parse(R"([{"heard": "one", "count": 1}, {"heard": "two", "count": 2},
                                   {"heard": "three", "count": 3}])"));

  // Chrome's old file system is offered, kept in the extension's own folder of the profile.
  EXPECT_EQ(eval("[typeof requestFileSystem, typeof webkitRequestFileSystem]"), json::parse(R"(["function", "function"])"));
}

}  // namespace
