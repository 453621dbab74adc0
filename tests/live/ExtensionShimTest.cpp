// The shim on the real program: an extension installed from a folder is prepared (the shim in its worker,
// pages and content scripts, its manifest asking for native messages), and the chrome.* calls it forwards
// to the browser itself are answered from its worker and its pages, never from its content script.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::writeFile;

namespace extension_shim_test {

namespace fs = std::filesystem;

// Arguments whose first is a list of names: [["a", "b"]].
json names(std::initializer_list<const char*> list) {
  json inner = json::array();
  for (const char* name : list) inner.push_back(name);
  return json::array({inner});
}

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The worker forwards what a page asks it to the browser and answers with the browser's reply; the
// content script tries the same call itself and leaves what came back on the page.
void writeExtension(const fs::path& folder) {
  writeFile(folder / "manifest.json",
            json{{"manifest_version", 3},
                 {"name", "Shim Check"},
                 {"version", "1.0"},
                 {"permissions", json::array({"storage", "privacy"})},
                 {"optional_permissions", json::array({"bookmarks", "idle", "system.cpu"})},
                 {"background", {{"service_worker", "worker.js"}}},
                 {"content_scripts", {{{"matches", json::array({"http://127.0.0.1/*"})}, {"js", json::array({"content.js"})}, {"run_at", "document_end"}}}}}
                .dump());
  writeFile(folder / "worker.js", R"(
chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (!message || !message.ask) return;
  chrome.runtime.sendNativeMessage("tolva", message.ask, (reply) => {
    const error = chrome.runtime.lastError;
    sendResponse({reply: reply === undefined ? null : reply, error: error ? error.message : null});
  });
  return true;
});
// A namespace only the shim provides, answered by the browser through it.
chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (!message || !message.privacy) return;
  chrome.privacy.websites.topicsEnabled.get({}, (value) => {
    const error = chrome.runtime.lastError;
    sendResponse({value: value === undefined ? null : value, error: error ? error.message : null});
  });
  return true;
});
)");
  writeFile(folder / "content.js", R"(
const leave = (what) => { document.documentElement.dataset.shim = JSON.stringify(what); };
try {
  chrome.runtime.sendNativeMessage("tolva", {api: "permissions.granted", args: []}, (reply) => {
    const error = chrome.runtime.lastError;
    leave({reply: reply === undefined ? null : reply, error: error ? error.message : null});
  });
} catch (e) {
  leave({reply: null, error: String(e && e.message || e)});
}
)");
  writeFile(folder / "page.html", "<!doctype html><html><head><title>Shim Page</title></head><body>page</body></html>");
}

json extensions(LiveTolva& tolva) {
  json answer = tolva.ask({{"do", "extensions"}}, 20);
  return answer.is_object() && answer["extensions"].is_array() ? answer["extensions"] : json::array();
}

// Each case a program and folders of its own, named after the case.
std::string probe() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  name = name.substr(0, 8);
  // Probe names are lower-case: the program folds them, and the folder must be the one looked for.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return LiveTolva::probeFor("shim-" + name);
}

struct ShimLive : ::testing::Test {
  tolva::test::TempDir work;
  LiveTolva tolva{probe()};
  std::string id;
  std::string page;

  // Installs the fixture and opens its page; false when either did not happen.
  bool install() {
    writeExtension(work / "check");
    if (!tolva.ready() || LiveTabs::first(tolva).empty()) return false;
    tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
    if (tolva.ask({{"do", "ext-folder"}, {"path", (work / "check").string()}})["started"] != true) return false;
    tolva.until([&] {
      json list = extensions(tolva);
      if (list.size() != 1 || list[0]["loaded"] != true) return false;
      id = list[0]["id"];
      return true;
    });
    if (id.empty()) return false;
    json opened = tolva.ask({{"do", "ext-page"}, {"id", id}, {"path", "page.html"}});
    if (!opened["id"].is_string()) return false;
    page = opened["id"];
    return tolva.ask({{"do", "wait"}, {"id", page}, {"seconds", 30}})["title"] == "Shim Page";
  }

  // Runs a script in the extension's page that leaves a JSON text in window.__shimAnswer, and waits for it.
  json answerOf(const std::string& script) {
    tolva.ask({{"do", "eval"}, {"id", page}, {"js", "window.__shimAnswer = undefined; " + script + "; 1"}});
    json found;
    tolva.until([&] {
      json seen = tolva.ask({{"do", "eval"}, {"id", page}, {"js", "window.__shimAnswer || ''"}});
      if (!seen["value"].is_string() || seen["value"] == "") return false;
      found = json::parse(seen["value"].get<std::string>(), nullptr, false);
      return true;
    });
    return found;
  }

  // The call made by the worker, asked by the page.
  json fromWorker(const json& message) {
    return answerOf("chrome.runtime.sendMessage({ask: " + message.dump() +
                    "}, (r) => { window.__shimAnswer = JSON.stringify(r === undefined ? 'no answer' : r); })");
  }
  // The call made by the extension's page itself.
  json fromPage(const json& message) {
    return answerOf("chrome.runtime.sendNativeMessage('tolva', " + message.dump() +
                    ", (r) => { const e = chrome.runtime.lastError; window.__shimAnswer = JSON.stringify({reply: r === "
                    "undefined ? null : r, error: e ? e.message : null}); })");
  }
};

TEST_F(ShimLive, AFolderInstallIsPreparedAndItsWorkerAndPageAreAnsweredByTheBrowser) {
  ASSERT_TRUE(install());
  const fs::path folder = tolva.run.support / "Extensions" / id;
  EXPECT_TRUE(fs::is_regular_file(folder / "tolva-shim.js"));
  EXPECT_TRUE(fs::is_regular_file(folder / "tolva-passkeys.js"));
  EXPECT_EQ(read(folder / ".tolva-added"), R"(["nativeMessaging"])");
  EXPECT_FALSE(read(folder / ".tolva-shim").empty());
  const json manifest = json::parse(read(folder / "manifest.json"), nullptr, false);
  EXPECT_EQ(manifest["content_scripts"][0]["js"], json::array({"tolva-shim.js", "content.js"}));
  EXPECT_EQ(manifest["permissions"], json::array({"storage", "privacy", "nativeMessaging"}));
  EXPECT_TRUE(read(folder / "worker.js").starts_with("/* Tolva: Chrome APIs WebKit lacks, filled in (ExtensionShims) */\n"));
  EXPECT_NE(read(folder / "page.html").find("<head><script src=\"/tolva-shim.js\"></script>"), std::string::npos);
  // The source folder is the author's: left as it was.
  EXPECT_FALSE(fs::exists(work / "check" / "tolva-shim.js"));

  const json none = {{"api", "permissions.granted"}, {"args", json::array()}};
  EXPECT_EQ(fromWorker(none), json({{"reply", {{"value", json::array()}}}, {"error", nullptr}}));
  EXPECT_EQ(fromPage(none), json({{"reply", {{"value", json::array()}}}, {"error", nullptr}}));

  // Names granted without a question, then names that ask once, through the manager's question.
  EXPECT_EQ(fromWorker({{"api", "permissions.request"}, {"args", names({"idle", "system.cpu"})}})["reply"],
            json({{"value", true}}));
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  EXPECT_EQ(fromPage({{"api", "permissions.request"}, {"args", names({"bookmarks", "idle"})}})["reply"],
            json({{"value", true}}));
  const json asked = tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"];
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "Shim Check asks for more access");
  EXPECT_EQ(fromWorker(none)["reply"], json({{"value", json::array({"bookmarks", "idle", "system.cpu"})}}));
  EXPECT_EQ(fromWorker({{"api", "permissions.request"}, {"args", names({"history"})}})["reply"],
            json({{"error", "Only permissions specified in the manifest may be requested."}}));

  // A settings object of a namespace it holds, and one it does not.
  EXPECT_EQ(fromWorker({{"api", "setting.get:privacy.websites.topicsEnabled"}, {"args", {json::object()}}})["reply"],
            json({{"value", {{"value", false}, {"levelOfControl", "controllable_by_this_extension"}}}}));
  EXPECT_EQ(fromPage({{"api", "setting.get:proxy.settings"}})["reply"],
            json({{"error", "The extension never asked for \u201cproxy\u201d"}}));
  EXPECT_EQ(fromWorker({{"api", "nothing.here"}, {"args", json::array()}})["reply"],
            json({{"error", "nothing.here isn't available in Tolva"}}));
  EXPECT_EQ(fromPage({{"nothing", "at all"}})["reply"], json({{"error", "Not a Tolva message"}}));
  EXPECT_TRUE(tolva.run.alive());
}

TEST_F(ShimLive, ItsContentScriptIsNeverAnswered) {
  tolva::test::TestServer server;
  server.page("/site", "<!doctype html><title>Site</title><p>a site");
  ASSERT_TRUE(install());
  // The site in the first tab; the extension's page is in a tab of its own.
  const std::string tab = LiveTabs::first(tolva);
  ASSERT_FALSE(tab.empty());
  ASSERT_NE(tab, page);
  ASSERT_TRUE(LiveTabs::load(tolva, tab, server.url("/site"), "Site"));
  json left;
  ASSERT_TRUE(tolva.until([&] {
    json seen = tolva.ask({{"do", "eval"}, {"id", tab}, {"js", "document.documentElement.dataset.shim || ''"}});
    if (!seen["value"].is_string() || seen["value"] == "") return false;
    left = json::parse(seen["value"].get<std::string>(), nullptr, false);
    return true;
  }));
  EXPECT_EQ(left["reply"], nullptr) << left.dump();
  ASSERT_TRUE(left["error"].is_string()) << left.dump();
  EXPECT_FALSE(left["error"].get<std::string>().empty());
  // The same call from the extension's own page is answered.
  EXPECT_EQ(fromPage({{"api", "permissions.granted"}, {"args", json::array()}})["reply"],
            json({{"value", json::array()}}));
}

// The shim's own namespaces (here a settings object of "privacy") answer in the worker and in a page of
// the extension, through the browser.
TEST_F(ShimLive, AShimmedNamespaceAnswersInTheWorkerAndInAPage) {
  ASSERT_TRUE(install());
  const json inPage = answerOf(
      "chrome.privacy.websites.topicsEnabled.get({}, (v) => { const e = chrome.runtime.lastError; "
      "window.__shimAnswer = JSON.stringify({value: v === undefined ? null : v, error: e ? e.message : null}); })");
  EXPECT_TRUE(inPage["error"].is_null()) << inPage.dump();
  EXPECT_TRUE(inPage["value"].is_object() && inPage["value"].contains("levelOfControl")) << inPage.dump();
  const json inWorker = answerOf(
      "chrome.runtime.sendMessage({privacy: true}, (r) => { window.__shimAnswer = JSON.stringify(r === undefined ? "
      "'no answer' : r); })");
  EXPECT_TRUE(inWorker["error"].is_null()) << inWorker.dump();
  EXPECT_EQ(inWorker["value"], inPage["value"]) << inWorker.dump();
}

}  // namespace extension_shim_test

namespace extension_shim_test {

// An extension's own page framed in a web page runs with the extension's interfaces: its calls reach the
// browser and its worker, and what the worker sends to that tab reaches the framed page too (a message
// sent to the tab's top frame alone does not).
TEST(ExtensionShim, AnExtensionPageFramedInAWebPageCallsAndHearsWhatIsSentToItsTab) {
  tolva::test::TempDir work;
  const fs::path folder = work / "framed";
  writeFile(folder / "manifest.json",
            json{{"manifest_version", 3},
                 {"name", "Framed"},
                 {"version", "1.0"},
                 {"permissions", json::array({"storage"})},
                 {"background", {{"service_worker", "worker.js"}}},
                 {"web_accessible_resources",
                  {{{"resources", json::array({"frame.html", "frame.js"})}, {"matches", json::array({"http://127.0.0.1/*"})}}}}}
                .dump());
  writeFile(folder / "worker.js", R"(
chrome.runtime.onMessage.addListener((m, sender, answer) => {
  if (m.ping) answer('pong');
  if (m.relay) {
    chrome.tabs.sendMessage(sender.tab.id, {hi: 1}, m.relay).then(
        (a) => answer('heard ' + a), (e) => answer('refused: ' + e.message));
    return true;
  }
});)");
  writeFile(folder / "frame.html", "<!doctype html><title>Frame</title><script src='frame.js'></script>");
  writeFile(folder / "frame.js", R"(
chrome.runtime.onMessage.addListener((m, sender, answer) => { if (m.hi) answer('frame'); });
(async () => {
  const out = {};
  const take = async (name, work) => { try { out[name] = await work(); } catch (e) { out[name] = 'error: ' + e.message; } };
  await take('worker', () => chrome.runtime.sendMessage({ping: true}));
  await take('tab', async () => typeof (await chrome.tabs.getCurrent()).id);
  await take('storage', async () => { await chrome.storage.local.set({a: 1}); return (await chrome.storage.local.get('a')).a; });
  await take('toTab', () => chrome.runtime.sendMessage({relay: {}}));
  await take('toTop', () => chrome.runtime.sendMessage({relay: {frameId: 0}}));
  parent.postMessage(JSON.stringify(out), '*');
})();)");
  LiveTolva tolva(LiveTolva::probeFor("extension-framed-page"));
  ASSERT_TRUE(tolva.ready());
  const std::string tab = LiveTabs::first(tolva);
  ASSERT_FALSE(tab.empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"], true);
  std::string base;
  ASSERT_TRUE(tolva.until([&] {
    json list = tolva.ask({{"do", "extensions"}})["extensions"];
    if (!list.is_array() || list.size() != 1 || list[0]["loaded"] != true) return false;
    base = list[0]["base"];
    return true;
  }));
  tolva::test::TestServer server;
  server.page("/site", "<!doctype html><title>Site</title><script>addEventListener('message', e => { document.title = e.data; });"
                       "</script><iframe src='" + base + "frame.html'></iframe>");
  tolva.ask({{"do", "go"}, {"id", tab}, {"url", server.url("/site")}});
  json heard;
  EXPECT_TRUE(tolva.until([&] {
    for (const auto& t : LiveTabs::list(tolva))
      if (t["id"] == tab) heard = json::parse(t.value("title", ""), nullptr, false);
    return heard.is_object();
  })) << heard.dump();
  EXPECT_EQ(heard, json({{"worker", "pong"},
                         {"tab", "number"},
                         {"storage", 1},
                         {"toTab", "heard frame"},
                         {"toTop", "refused: Could not establish connection. Receiving end does not exist."}}));
  EXPECT_EQ(tolva.crashLog(), "");
}

}  // namespace extension_shim_test
