// The whole engine with real views: content scripts and backgrounds talking through the API bridge, the
// namespaces' events reaching them, and what survives a restart of the engine.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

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
#include "pages/PageSetup.h"
#include "pages/PageView.h"

namespace tolva {
namespace {

using test::TestLoop;
using test::TestServer;
namespace fs = std::filesystem;

const std::string kPageId = "jjjjkkkkllllmmmmnnnnooooppppaaaa";
const std::string kWorkerId = "aaaappppoooonnnnmmmmllllkkkkjjjj";

fs::path fixture(const char* name) { return fs::path(TOLVA_TEST_FIXTURES) / "extensions" / name; }

using DecliningDelegate = test::DecliningExtensionDelegate;

nlohmann::json run(WebKitWebView* view, const std::string& body) { return test::callInPage(view, body); }

// A page with a cross-origin frame; the page keeps what its frame and its content script post to it.
class Joined : public ::testing::Test {
 protected:
  Joined() {
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    frames.page("/frame.html", "<!DOCTYPE html><html><body>frame</body></html>");
    server.page("/main.html",
                "<!DOCTYPE html><html><head><script>"
                "window.posts = [];"
                "window.addEventListener('message', (e) => window.posts.push(e.data));"
                "</script></head><body>main<iframe src='" + frames.url("/frame.html") + "'></iframe></body></html>");
    start();
  }
  ~Joined() override {
    pages.clear();
    engine.reset();
    gtk_window_destroy(window);
  }

  // Each test keeps the extensions' databases in a folder of its own, kept over restarts.
  void start() {
    ExtensionEngine::Options options;
    options.storageFolder = storage / "Extension Storage";
    engine.emplace(delegate, clock, std::move(options));
  }
  // Unloads everything and starts a new engine, as quitting and starting the browser does.
  void restart() {
    pages.clear();
    setup.reset();
    engine.reset();
    start();
  }

  bool load(const char* folder, const std::string& id) {
    const auto loaded = engine->load(fixture(folder), id);
    EXPECT_TRUE(loaded) << loaded.error().message;
    if (!loaded) return false;
    TestLoop::runUntil([&] {
      auto* host = engine->background(id);
      return host && host->state() != ExtensionBackgroundHost::State::starting;
    });
    auto context = engine->contexts().context(id);
    for (const auto& line : context->errors()) ADD_FAILURE() << line;
    return engine->background(id)->state() == ExtensionBackgroundHost::State::running;
  }

  // What the background heard, once it heard something (events reach it a moment after it loaded).
  nlohmann::json heard(const std::string& id) {
    WebKitWebView* view = engine->backgroundView(id);
    EXPECT_TRUE(TestLoop::runUntil([&] { return run(view, "return self.heard.length;") != 0; }));
    return run(view, "return self.heard;");
  }

  WebKitWebView* openMain() {
    if (!setup) setup = PageSetup::make(false, {}, nullptr, &*engine);
    pages.push_back(std::make_unique<PageView>(setup));
    gtk_window_set_child(window, pages.back()->gtkWidget());
    bool ended = false;
    auto finished = pages.back()->loadChanged.connect([&](PageView::LoadEvent e) {
      if (e == PageView::LoadEvent::finished) ended = true;
    });
    pages.back()->load(server.url("/main.html"));
    EXPECT_TRUE(TestLoop::runUntil([&] { return ended; }));
    finished.disconnect();
    return WEBKIT_WEB_VIEW(pages.back()->gtkWidget());
  }

  ManualClock clock{1.8e9};
  DecliningDelegate delegate;
  test::TempDir storage;
  std::optional<ExtensionEngine> engine;
  GtkWindow* window = nullptr;
  std::shared_ptr<PageSetup> setup;
  std::vector<std::unique_ptr<PageView>> pages;
  TestServer server;
  TestServer frames;
};

// A content script in a cross-origin frame asks; a V2 background page and a V3 service worker both
// answer, each told the frame's own id and address.
TEST_F(Joined, BackgroundsAnswerAContentScriptInACrossOriginFrameWithItsSender) {
  for (const auto& [folder, id, kind] : {std::tuple{"joined-page", kPageId, "page"},
                                         std::tuple{"joined-worker", kWorkerId, "worker"}}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(load(folder, id));
    WebKitWebView* view = openMain();
    ASSERT_TRUE(TestLoop::runUntil([&] {
      return run(view, "return window.posts.filter((p) => p.answer).length;") == 1;
    })) << run(view, "return window.posts;");
    const auto answer = run(view, "return window.posts.find((p) => p.answer).answer;");
    EXPECT_EQ(answer.value("kind", ""), kind) << answer;
    EXPECT_EQ(answer["said"], nlohmann::json({{"hello", frames.url("/frame.html")}})) << answer;
    EXPECT_EQ(answer["url"], frames.url("/frame.html")) << answer;
    // A sub-frame's id: never the main frame's 0 (a text when the 64-bit id is not exact as a Number).
    const auto& frameId = answer["frameId"];
    EXPECT_TRUE(frameId.is_number() ? frameId.get<double>() > 0 : frameId.is_string() && frameId != "0") << answer;
    EXPECT_TRUE(engine->unload(id));
  }
}

// A value the background stores reaches the content scripts as a change and is still there after the
// engine is started again.
TEST_F(Joined, StorageSetInTheBackgroundReachesContentScriptsAndSurvivesARestart) {
  ASSERT_TRUE(load("joined-worker", kWorkerId));
  WebKitWebView* view = openMain();
  WebKitWebView* background = engine->backgroundView(kWorkerId);
  EXPECT_EQ(run(background, "await chrome.storage.local.set({colour: 'green'}); return 'set';"), "set");
  ASSERT_TRUE(TestLoop::runUntil([&] {
    return run(view, "return window.posts.filter((p) => p.changed).length;") == 1;
  })) << run(view, "return window.posts;");
  EXPECT_EQ(run(view, "return window.posts.find((p) => p.changed).changed;"),
            nlohmann::json({{"area", "local"}, {"changes", {{"colour", {{"newValue", "green"}}}}}}));

  restart();
  ASSERT_TRUE(load("joined-worker", kWorkerId));
  EXPECT_EQ(run(engine->backgroundView(kWorkerId), "return await chrome.storage.local.get('colour');"),
            nlohmann::json({{"colour", "green"}}));
}

// onInstalled comes once, with "install", even though it is sent while the background still loads; the
// next start of the same version hears onStartup instead.
TEST_F(Joined, InstalledOnceThenStartup) {
  for (const auto* folder : {"joined-page", "joined-worker"}) {
    SCOPED_TRACE(folder);
    const std::string id = std::string(folder) == "joined-page" ? kPageId : kWorkerId;
    ASSERT_TRUE(load(folder, id));
    EXPECT_EQ(heard(id), nlohmann::json({"installed:install"}));
    restart();
    ASSERT_TRUE(load(folder, id));
    EXPECT_EQ(heard(id), nlohmann::json({"startup"}));
  }
}

}  // namespace
}  // namespace tolva
