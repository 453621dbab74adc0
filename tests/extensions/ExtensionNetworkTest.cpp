// Request rules and request and navigation events with real views: one extension's declarative rules
// block a script and redirect a fetch on a local page, and another extension's listeners hear both, and
// the page's and its frame's navigations in order.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "DecliningExtensionDelegate.h"
#include "PageCall.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "TolvaPaths.h"
#include "core/ManualClock.h"
#include "extensions/engine/ExtensionBackgroundHost.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "extensions/engine/ExtensionEngine.h"
#include "extensions/engine/ExtensionNetwork.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"

namespace tolva {
namespace extension_network_test {

using nlohmann::json;
using test::TestLoop;
using test::TestServer;
namespace fs = std::filesystem;

json J(const char* text) { return json::parse(text); }

// Both ids are 32 letters long, the length of a Chrome extension id, and differ, so that each
// extension has its own context and the watcher's events come from requests another extension's
// rules acted on.
const std::string kRulesId = "aaaabbbbccccddddeeeeffffgggghhhh";
const std::string kWatchId = "hhhhggggffffeeeeddddccccbbbbaaaa";

fs::path fixture(const char* name) { return fs::path(TOLVA_TEST_FIXTURES) / "extensions" / name; }

using DecliningDelegate = test::DecliningExtensionDelegate;

json run(WebKitWebView* view, const std::string& body) { return test::callInPage(view, body); }

class Network : public ::testing::Test {
 protected:
  Network() {
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    server.file("/blocked.js", "text/javascript", "window.blockedRan = true;");
    server.file("/old.txt", "text/plain", "old");
    server.file("/new.txt", "text/plain", "new");
    server.page("/frame.html", "<!DOCTYPE html><html><body>frame</body></html>");
    server.page("/main.html",
                "<!DOCTYPE html><html><head><script src='/blocked.js'></script><script>"
                "window.got = null;"
                "fetch('/old.txt').then((r) => r.text()).then((t) => { window.got = t; });"
                "</script></head><body>main<iframe src='/frame.html'></iframe></body></html>");
    ExtensionEngine::Options options;
    options.storageFolder = storage / "Extension Storage";
    // The engine sits in an optional so that it can be built after its options are filled in, and
    // taken down by hand at a chosen moment in the destructor.
    engine.emplace(delegate, clock, std::move(options));
  }
  ~Network() override {
    // The order matters: the views were made from a setup that points at the engine, so they go
    // first, then the engine, and the window that showed them last.
    pages.clear();
    engine.reset();
    gtk_window_destroy(window);
  }

  void load(const char* folder, const std::string& id) {
    const auto loaded = engine->load(fixture(folder), id);
    ASSERT_TRUE(loaded) << loaded.error().message;
    // Loading returns before the background has finished starting. The wait ends when there is no
    // background or when it has left the starting state, whatever state it reached, so a test that
    // needs it running has to check that itself.
    TestLoop::runUntil([&] {
      auto* host = engine->background(id);
      return !host || host->state() != ExtensionBackgroundHost::State::starting;
    });
  }

  WebKitWebView* open(const std::string& path) {
    // Made at the first open and shared by later pages. It takes the engine's address, so it can't
    // be made before the engine exists.
    if (!setup) setup = PageSetup::make(false, {}, nullptr, &*engine);
    pages.push_back(std::make_unique<PageView>(setup));
    gtk_window_set_child(window, pages.back()->gtkWidget());
    bool ended = false;
    // Connected before the load begins so that the finished event can't be missed. The handler
    // writes to a local variable, so it must be disconnected before this method returns.
    auto finished = pages.back()->loadChanged.connect([&](PageView::LoadEvent e) {
      if (e == PageView::LoadEvent::finished) ended = true;
    });
    pages.back()->load(server.url(path));
    EXPECT_TRUE(TestLoop::runUntil([&] { return ended; }));
    finished.disconnect();
    return WEBKIT_WEB_VIEW(pages.back()->gtkWidget());
  }

  // The events the watching extension heard of one kind, as "event path" texts (and details kept).
  json heard(const std::string& api) {
    // The list lives in the watcher's background page; each call reads it anew, so a loop that
    // waits for an event sees what has arrived since. The api name is pasted into the script
    // between quotes and must not contain one.
    return run(engine->backgroundView(kWatchId), "return self.heard.filter((h) => h.api === '" + api + "');");
  }

  ManualClock clock{1.8e9};
  DecliningDelegate delegate;
  test::TempDir storage;
  // Declared after the clock, the delegate and the storage folder it is given, since members are
  // destroyed in reverse order and these must outlast it.
  std::optional<ExtensionEngine> engine;
  GtkWindow* window = nullptr;
  std::shared_ptr<PageSetup> setup;
  std::vector<std::unique_ptr<PageView>> pages;
  TestServer server;
};

TEST_F(Network, RulesBlockAndRedirectAndAnotherExtensionHearsBoth) {
  load("net-rules", kRulesId);
  load("net-watch", kWatchId);
  // Without a running watcher the lists below would stay empty, so the test stops here and doesn't
  // wait for events in vain.
  ASSERT_EQ(engine->background(kWatchId)->state(), ExtensionBackgroundHost::State::running);
  WebKitWebView* view = open("/main.html");
  // The page sets window.got to null before it fetches, and null comes back as a JSON null, so the
  // wait lasts until the text is there.
  ASSERT_TRUE(TestLoop::runUntil([&] { return run(view, "return window.got;") != nullptr; }));

  // What the page got: no script, the redirected text; the server never saw the two first addresses.
  EXPECT_EQ(run(view, "return window.got;"), "new");
  EXPECT_EQ(run(view, "return window.blockedRan === undefined;"), true);
  EXPECT_EQ(server.hits("/blocked.js"), 0);
  EXPECT_EQ(server.hits("/old.txt"), 0);
  EXPECT_EQ(server.hits("/new.txt"), 1);

  // The page may have its text before the watcher has heard of it, so this waits for the last
  // event of the fetch before the whole list is read and compared.
  ASSERT_TRUE(TestLoop::runUntil([&] {
    for (const auto& h : heard("request"))
      if (h.value("event", "") == "onCompleted" && h.value("path", "") == "/new.txt") return true;
    return false;
  })) << heard("request");
  json blocked = json::array(), moved = json::array();
  std::string movedId;
  for (const auto& h : heard("request")) {
    EXPECT_NE(h.value("event", ""), "filteredOut");
    const std::string path = h.value("path", "");
    if (path == "/blocked.js") blocked.push_back({h["event"], h.value("error", "")});
    if (path == "/old.txt" || path == "/new.txt") {
      moved.push_back({h["event"], path, h.value("redirect", "")});
      // The first id seen for either path becomes the expected one. A redirect goes on under the
      // same request id, so all four events from /old.txt to /new.txt must carry it.
      if (movedId.empty()) movedId = h.value("requestId", "");
      EXPECT_EQ(h.value("requestId", ""), movedId) << h;
    }
  }
  // A blocked request is still announced, then ends in an error; no completion may follow, as the
  // comparison covers the full list.
  EXPECT_EQ(blocked, J(R"([["onBeforeRequest", ""], ["onErrorOccurred", "net::ERR_BLOCKED_BY_CLIENT"]])"));
  // The redirect event carries the old path with the new one as its target, and the request is
  // then announced again under the new path. /old.txt never completes, since the rule acted before
  // anything was sent.
  EXPECT_EQ(moved, J(R"([["onBeforeRequest", "/old.txt", ""], ["onBeforeRedirect", "/old.txt", "/new.txt"],
                         ["onBeforeRequest", "/new.txt", ""], ["onCompleted", "/new.txt", ""]])"));

  // The rules extension may read back which of its rules acted.
  ExtensionCall call{"declarativeNetRequest", "getMatchedRules", json::array(), {}};
  // The call is made directly on the rules object, so the sender is filled in by hand as the main
  // frame of the rules extension's own page.
  call.sender.extensionId = kRulesId;
  call.sender.frameId = "0";
  call.sender.mainFrame = true;
  json matched;
  // The result is read right after this call without turning the loop, so the answer has to come
  // before the call returns.
  engine->network().rules().call(call, [&](json result, std::optional<std::string> error) {
    EXPECT_EQ(error, std::nullopt);
    matched = std::move(result);
  });
  std::vector<int> ruleIds;
  for (const auto& info : matched.value("rulesMatchedInfo", json::array())) ruleIds.push_back(info["rule"].value("ruleId", 0));
  // Sorted so that the check covers which rules matched and not the order they are reported in: 2,
  // 1 passes as well as 1, 2.
  std::sort(ruleIds.begin(), ruleIds.end());
  EXPECT_EQ(ruleIds, (std::vector<int>{1, 2})) << matched;
}

TEST_F(Network, NavigationEventsComeInOrderForAPageAndItsFrame) {
  load("net-watch", kWatchId);
  open("/main.html");
  // Frame 0 is the page itself. Its completion is the last event expected, so the frame's events
  // should be in the list by then.
  ASSERT_TRUE(TestLoop::runUntil([&] {
    for (const auto& h : heard("navigation"))
      if (h.value("event", "") == "onCompleted" && h.value("frameId", -1) == 0) return true;
    return false;
  })) << heard("navigation");
  json main = json::array(), frame = json::array();
  int frameId = -1;
  // Positions count from 1, so 0 means that no completion was seen. If the frame's was missing,
  // mainDone would still be greater, but the comparison of the frame's list would fail.
  size_t frameDone = 0, mainDone = 0, index = 0;
  for (const auto& h : heard("navigation")) {
    ++index;
    if (h.value("frameId", -1) == 0) {
      main.push_back({h["event"], h["path"], h["parentFrameId"]});
      if (h["event"] == "onCompleted") mainDone = index;
    } else {
      // The frame's number isn't known beforehand: the first one seen is taken, and each later
      // event outside the main frame must carry the same.
      if (frameId < 0) frameId = h.value("frameId", -1);
      EXPECT_EQ(h.value("frameId", -1), frameId) << h;
      frame.push_back({h["event"], h["path"], h["parentFrameId"]});
      if (h["event"] == "onCompleted") frameDone = index;
    }
  }
  // The third value is the parent frame: -1 for the page, which has none, and 0 for the iframe,
  // whose parent is the page.
  EXPECT_EQ(main, J(R"([["onBeforeNavigate", "/main.html", -1], ["onCommitted", "/main.html", -1],
                        ["onDOMContentLoaded", "/main.html", -1], ["onCompleted", "/main.html", -1]])"));
  EXPECT_GT(frameId, 0);
  EXPECT_EQ(frame, J(R"([["onBeforeNavigate", "/frame.html", 0], ["onCommitted", "/frame.html", 0],
                         ["onDOMContentLoaded", "/frame.html", 0], ["onCompleted", "/frame.html", 0]])"));
  // The page is complete only once its frame is.
  EXPECT_GT(mainDone, frameDone);
}

}  // namespace extension_network_test
}  // namespace tolva
