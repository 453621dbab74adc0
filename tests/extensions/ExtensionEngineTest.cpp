// The engine with real web views: extensions' backgrounds, their files through the extension scheme, and
// their content scripts in pages and frames.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <fstream>
#include <memory>

#include "BrowserPageHost.h"
#include "DecliningExtensionDelegate.h"
#include "PageCall.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "TolvaPaths.h"
#include "core/ManualClock.h"
#include "core/Preferences.h"
#include "extensions/engine/ContentScriptInjector.h"
#include "extensions/engine/ExtensionBackground.h"
#include "extensions/engine/ExtensionBackgroundHost.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "extensions/engine/ExtensionEngine.h"
#include "extensions/engine/ExtensionScheme.h"
#include "pages/PageBuilder.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"
#include "pages/Tab.h"

namespace tolva {
namespace extension_engine_test {

using test::TempDir;
using test::TestLoop;
using test::TestServer;
namespace fs = std::filesystem;

// The three ids are 32 letters from a to p, the form of a Chrome extension id. They are fixed here
// so that tests can write out chrome-extension addresses.
const std::string kPageId = "aaaabbbbccccddddeeeeffffgggghhhh";
const std::string kWorkerId = "hhhhggggffffeeeeddddccccbbbbaaaa";
const std::string kMadeId = "abcdefghijklmnopabcdefghijklmnop";

fs::path fixture(const char* name) { return fs::path(TOLVA_TEST_FIXTURES) / "extensions" / name; }

// Parent folders are made first, so a nested path such as ext/b/c.js needs no preparation. The
// stream is a temporary and closes at the end of its statement, so the text is in the file before
// the next step reads it.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

using DecliningDelegate = test::DecliningExtensionDelegate;

// The body is that of a function and may use return and await. Without a world it runs in the
// page's own; a world name reaches the globals that an extension's content scripts keep apart from
// the page.
nlohmann::json run(WebKitWebView* view, const std::string& body, const char* world = nullptr) {
  return test::callInPage(view, body, world);
}

class Engine : public ::testing::Test {
 protected:
  // The window is shown before any page exists; page() later puts each new view into it.
  Engine() {
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 800, 600);
    gtk_window_present(window);
  }
  ~Engine() override {
    // The views go first, while the window that holds the last one's widget still exists. Left to
    // the members' own destruction, they would go only after this body had destroyed the window.
    pages.clear();
    gtk_window_destroy(window);
  }

  // ASSERT macros cannot be used in a function that returns a value, so a failed load is recorded
  // here and returned as null, and the caller's ASSERT_TRUE stops the test.
  std::shared_ptr<ExtensionContext> load(const fs::path& folder, const std::string& id) {
    auto loaded = engine.load(folder, id);
    EXPECT_TRUE(loaded) << loaded.error().message;
    return loaded ? std::move(loaded).value() : nullptr;
  }

  // Waits until the background has loaded (or failed).
  bool started(const std::string& id) {
    // The host is looked up again on each turn, so no pointer to it is kept while the loop runs,
    // and a missing host means further waiting. A true result doesn't tell running from failed;
    // tests that care check state() as well.
    return TestLoop::runUntil([&] {
      auto* host = engine.background(id);
      return host && host->state() != ExtensionBackgroundHost::State::starting;
    });
  }

  PageView& page() {
    // The setup, which ties pages to the engine, is made with the first page and shared by later
    // ones. A new page replaces the former as the window's child, but earlier ones stay in the
    // list. They are held by pointer, so references to them survive its growth.
    if (!setup) setup = PageSetup::make(false, {}, nullptr, &engine);
    pages.push_back(std::make_unique<PageView>(setup));
    gtk_window_set_child(window, pages.back()->gtkWidget());
    return *pages.back();
  }

  static bool loadAndWait(PageView& page, const std::string& url) {
    bool ended = false;
    // Connected before the load begins so that its end cannot be missed. The result says only that
    // loading ended, not that the wanted page is shown: a refusal page ends its load too.
    auto finished = page.loadChanged.connect([&](PageView::LoadEvent e) {
      if (e == PageView::LoadEvent::finished) ended = true;
    });
    page.load(url);
    bool ok = TestLoop::runUntil([&] { return ended; });
    // The handler refers to a local variable, so it must be gone before this function returns; the
    // page lives on and will load again.
    finished.disconnect();
    return ok;
  }

  WebKitWebView* webView(PageView& page) { return WEBKIT_WEB_VIEW(page.gtkWidget()); }

  ManualClock clock{1.8e9};
  DecliningDelegate delegate;
  // Built from the delegate and the clock, which are therefore declared above it. The setup and
  // the pages, which are given the engine, come after it and are destroyed first.
  ExtensionEngine engine{delegate, clock, {}};
  GtkWindow* window = nullptr;
  std::shared_ptr<PageSetup> setup;
  std::vector<std::unique_ptr<PageView>> pages;
  TestServer server;
};

TEST_F(Engine, BackgroundPageRunsAtItsExtensionAddressWithFullRateTimers) {
  auto context = load(fixture("running-page"), kPageId);
  ASSERT_TRUE(context);
  ASSERT_TRUE(started(kPageId));
  WebKitWebView* view = engine.backgroundView(kPageId);
  ASSERT_TRUE(view);
  EXPECT_EQ(engine.background(kPageId)->state(), ExtensionBackgroundHost::State::running) << joined(context->errors());
  EXPECT_EQ(run(view, "return document.title;"), "background ran");
  EXPECT_EQ(run(view, "return window.ranAt;"), "chrome-extension://" + kPageId + "/background.html");
  EXPECT_EQ(run(view, "return location.origin;"), "chrome-extension://" + kPageId);
  EXPECT_EQ(run(view, "return window.isSecureContext;"), true);
  // The page's timers are not slowed for being hidden.
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  // The feature is looked up by name, so if WebKit did not list it the loop would check nothing.
  // Requiring a match keeps the test from passing empty.
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "HiddenPageDOMTimerThrottling") != 0) continue;
    found = true;
    EXPECT_FALSE(webkit_settings_get_feature_enabled(settings, feature));
  }
  // The list is the caller's to release. The features belong to it and must not be used
  // afterwards.
  webkit_feature_list_unref(features);
  EXPECT_TRUE(found);
  EXPECT_TRUE(context->errors().empty()) << joined(context->errors());
}

TEST_F(Engine, ServiceWorkerRunsInAWorkerLikeGlobalWithSynchronousImports) {
  auto context = load(fixture("running-worker"), kWorkerId);
  ASSERT_TRUE(context);
  ASSERT_TRUE(started(kWorkerId));
  WebKitWebView* view = engine.backgroundView(kWorkerId);
  ASSERT_TRUE(view);
  EXPECT_EQ(run(view, "return self.imported;"), "one-two");
  EXPECT_EQ(run(view, "return self.missing;"), "NetworkError");
  EXPECT_EQ(run(view, "return [typeof importScripts, typeof self.skipWaiting, self.registration.scope];"),
            nlohmann::json({"function", "function", "chrome-extension://" + kWorkerId + "/"}));
  // The worker's events may still be under way when its background counts as running, so their
  // number is waited for before their order is checked.
  EXPECT_TRUE(TestLoop::runUntil([&] { return run(view, "return self.events.length;") == 2; }));
  EXPECT_EQ(run(view, "return self.events;"), nlohmann::json({"install", "activate"}));
  // The extension's policy still holds: no eval.
  EXPECT_EQ(run(view, "try { eval('1'); return 'ran'; } catch (e) { return e.name; }"), "EvalError");
  // Its host permissions let it read a site that sends no CORS headers; another site stays closed.
  server.file("/plain.txt", "text/plain", "plain");
  // Gives the text when the site may be read and "refused" when fetch throws. The address is put
  // in front as a JSON string, which is also a valid, escaped JavaScript literal.
  const std::string fetchText = "try { return await (await fetch(url)).text(); } catch (e) { return 'refused'; }";
  EXPECT_EQ(run(view, "const url = " + nlohmann::json(server.url("/plain.txt")).dump() + ";" + fetchText), "plain");
  std::string elsewhere = server.url("/plain.txt");
  elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
  EXPECT_EQ(run(view, "const url = " + nlohmann::json(elsewhere).dump() + ";" + fetchText), "refused");
  // Code from a site never runs in the worker, even where the extension may read the site.
  server.file("/remote.js", "text/javascript", "self.remote = 'ran';");
  EXPECT_EQ(run(view, "try { importScripts(" + nlohmann::json(server.url("/remote.js")).dump() +
                          "); return self.remote || 'not run'; } catch (e) { return e.name; }"),
            "NetworkError");
  // The import is turned down before a request goes out, not after the script was fetched.
  EXPECT_EQ(server.hits("/remote.js"), 0);
  EXPECT_EQ(engine.background(kWorkerId)->state(), ExtensionBackgroundHost::State::running);
  // The refused fetch and imports were caught by the scripts that made them, so they must not show
  // up as errors of the extension.
  EXPECT_TRUE(context->errors().empty()) << joined(context->errors());
}

TEST_F(Engine, BackgroundScriptsRunInOrderInAGeneratedPage) {
  TempDir dir;
  write(dir / "ext/manifest.json",
        R"({"manifest_version": 2, "name": "Scripts", "version": "1", "background": {"scripts": ["a.js", "b/c.js"]}})");
  write(dir / "ext/a.js", "var first = 'a';");
  // It reads a variable that a.js sets, so "ac" comes out only if a.js ran earlier and both share
  // one global scope.
  write(dir / "ext/b/c.js", "var both = first + 'c';");
  auto context = load(dir / "ext", kMadeId);
  ASSERT_TRUE(context);
  ASSERT_TRUE(started(kMadeId));
  // generatedPagePath has no leading slash, while location.pathname starts with one, so it is
  // added for the comparison.
  EXPECT_EQ(run(engine.backgroundView(kMadeId), "return [window.both, location.pathname];"),
            nlohmann::json({"ac", std::string("/") + ExtensionBackground::generatedPagePath}));
  EXPECT_TRUE(context->errors().empty()) << joined(context->errors());
}

TEST_F(Engine, AFailingBackgroundIsReportedOnItsContext) {
  struct Case {
    const char* name;
    const char* manifest;
    const char* file;
    const char* source;
    bool removeFile;  // the file goes before the background asks for it
    bool crash;
  };
  const Case cases[] = {
      {"worker throws", R"({"manifest_version": 3, "name": "F", "version": "1", "background": {"service_worker": "w.js"}})",
       "w.js", "throw new Error('no start');", false, false},
      {"page missing", R"({"manifest_version": 2, "name": "F", "version": "1", "background": {"page": "bg.html"}})",
       "bg.html", "<p>gone</p>", true, false},
      {"process ends", R"({"manifest_version": 2, "name": "F", "version": "1", "background": {"page": "bg.html"}})",
       "bg.html", "<p>fine</p>", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write(dir / "ext/manifest.json", c.manifest);
    write(dir / "ext" / c.file, c.source);
    // Loading must succeed in each case, even for the file that is about to vanish: the failure
    // has to come from the background's start, not from reading the manifest.
    auto context = load(dir / "ext", kMadeId);
    ASSERT_TRUE(context);
    // The request for it is answered only once the loop runs.
    if (c.removeFile) fs::remove(dir / "ext" / c.file);
    // Holds for a background that failed as well as for one that runs. Only the case that ends the
    // process must be seen running first.
    ASSERT_TRUE(started(kMadeId));
    if (c.crash) {
      ASSERT_EQ(engine.background(kMadeId)->state(), ExtensionBackgroundHost::State::running);
      // The end of the process is noticed only as the loop turns, hence the wait. Its result is
      // left unused because the state is checked right after it.
      webkit_web_view_terminate_web_process(engine.backgroundView(kMadeId));
      TestLoop::runUntil([&] { return engine.background(kMadeId)->state() == ExtensionBackgroundHost::State::failed; });
    }
    EXPECT_EQ(engine.background(kMadeId)->state(), ExtensionBackgroundHost::State::failed);
    ASSERT_FALSE(context->errors().empty());
    // rfind with position 0 can match only at the start, so comparing with 0 asks whether the
    // message begins with these words.
    EXPECT_EQ(context->errors().back().rfind("Background failed", 0), 0u) << joined(context->errors());
    // The cases share one id, and an id can be loaded only once, so the next case depends on this
    // unload.
    EXPECT_TRUE(engine.unload(kMadeId));
  }
}

TEST_F(Engine, WebPagesReadOnlyWebAccessibleFiles) {
  ASSERT_TRUE(load(fixture("running-worker"), kWorkerId));
  ASSERT_TRUE(load(fixture("running-page"), kPageId));
  server.page("/reader.html", "<!DOCTYPE html><title>reader</title>");
  auto& reader = page();
  ASSERT_TRUE(loadAndWait(reader, server.url("/reader.html")));
  // Tells three outcomes apart: the file's text, an answer with an error status, and a fetch that
  // throws. The closed files are expected to give the last, so the page doesn't even get a status
  // to read.
  const std::string fetchText =
      "try { const r = await fetch(url); return r.ok ? await r.text() : 'status ' + r.status; }"
      " catch (e) { return 'refused'; }";
  auto fetched = [&](const std::string& url) {
    return run(webView(reader), "const url = " + nlohmann::json(url).dump() + ";" + fetchText);
  };
  EXPECT_EQ(fetched("chrome-extension://" + kWorkerId + "/open.txt"), "open text\n");
  EXPECT_EQ(fetched("chrome-extension://" + kPageId + "/shared/open.txt"), "shared text\n");
  EXPECT_EQ(fetched("chrome-extension://" + kWorkerId + "/secret.txt"), "refused");
  EXPECT_EQ(fetched("chrome-extension://" + kPageId + "/private.txt"), "refused");
  // A file that exists and that the extension itself runs as its background is still closed to web
  // pages unless it is declared accessible.
  EXPECT_EQ(fetched("chrome-extension://" + kPageId + "/background.html"), "refused");
  // The engine's own background pages are not for web pages either.
  EXPECT_EQ(fetched("chrome-extension://" + kWorkerId + "/" + ExtensionBackgroundHost::workerPagePath), "refused");
}

TEST_F(Engine, ThePersonOpensAnyPageOfAnExtensionInATab) {
  ASSERT_TRUE(load(fixture("running-page"), kPageId));
  server.page("/site.html", "<!DOCTYPE html><title>site</title>");
  const std::string own = "chrome-extension://" + kPageId + "/background.html";
  // In a new tab, and in a tab that showed a web page before: the page is not web-accessible, yet the
  // person asked for it.
  auto& fresh = page();
  ASSERT_TRUE(loadAndWait(fresh, own));
  EXPECT_EQ(run(webView(fresh), "return document.title;"), "background ran");
  auto& used = page();
  ASSERT_TRUE(loadAndWait(used, server.url("/site.html")));
  // The view shows a web page when this load starts. That page must not be taken for the one
  // asking, or the load would be refused like the link further down.
  ASSERT_TRUE(loadAndWait(used, own));
  EXPECT_EQ(run(webView(used), "return [location.href, document.title];"), nlohmann::json({own, "background ran"}));
  // A link on a web page to it is refused.
  ASSERT_TRUE(loadAndWait(used, server.url("/site.html")));
  // The click starts this load, not page.load(), so loadAndWait() cannot be used; the handler is
  // connected before the click for the same reason as there.
  bool ended = false;
  auto finished = used.loadChanged.connect([&](PageView::LoadEvent e) {
    if (e == PageView::LoadEvent::finished) ended = true;
  });
  run(webView(used), "const a = document.createElement('a'); a.href = " + nlohmann::json(own).dump() +
                         "; document.body.append(a); a.click(); return true;");
  ASSERT_TRUE(TestLoop::runUntil([&] { return ended; }));
  finished.disconnect();
  // The tab does move to the extension's address, but what it shows is a bare 403. The empty title
  // also shows that the extension's page did not run, since it would have set one.
  EXPECT_EQ(run(webView(used), "return [location.href, document.title, document.body.textContent];"),
            nlohmann::json({own, "", "403"}));
}

TEST_F(Engine, PathsLeavingTheFolderAreRefusedThroughTheScheme) {
  TempDir dir;
  write(dir / "ext/manifest.json",
        R"({"manifest_version": 2, "name": "Paths", "version": "1", "background": {"page": "bg.html"}})");
  write(dir / "ext/bg.html", "<!DOCTYPE html><title>paths</title>");
  write(dir / "ext/inside.txt", "inside");
  write(dir / "outside.txt", "outside");
  // The link itself lies inside the extension's folder, so checking the path as text is not
  // enough; where it leads must count. The linked directory below is the same case one level up.
  fs::create_symlink(dir / "outside.txt", dir / "ext/link.txt");
  fs::create_directories(dir / "elsewhere");
  write(dir / "elsewhere/deep.txt", "deep");
  fs::create_directory_symlink(dir / "elsewhere", dir / "ext/linked");
  ASSERT_TRUE(load(dir / "ext", kMadeId));
  ASSERT_TRUE(started(kMadeId));
  WebKitWebView* view = engine.backgroundView(kMadeId);
  const std::string base = "chrome-extension://" + kMadeId + "/";
  // Gives the status and the body in one string, such as "200 inside", or "refused" when the fetch
  // throws.
  auto status = [&](const std::string& path) {
    return run(view, "try { const r = await fetch(" + nlohmann::json(base + path).dump() +
                         "); return r.status + ' ' + await r.text(); } catch (e) { return 'refused'; }");
  };
  EXPECT_EQ(status("inside.txt"), "200 inside");
  // Two ways through links, then climbing paths. The last decodes to a/../../outside.txt: the
  // first step up cancels "a", the second leaves ext and would land on the file beside it. In
  // ..%2foutside.txt the slash is escaped, so URL parsing leaves it as one segment.
  for (const char* path : {"link.txt", "linked/deep.txt", "%2e%2e/outside.txt", "..%2foutside.txt", "a/%2E%2E/%2e%2e/outside.txt"}) {
    SCOPED_TRACE(path);
    const auto answer = status(path);
    ASSERT_TRUE(answer.is_string());
    // An error status and a failed fetch are both fine; only a 200 is not. The two checks after it
    // look for the files' contents, which are also words of the paths, so an answer repeating the
    // path would fail as well.
    EXPECT_NE(answer.get<std::string>().rfind("200", 0), 0u) << answer;
    EXPECT_EQ(answer.get<std::string>().find("outside"), std::string::npos) << answer;
    EXPECT_EQ(answer.get<std::string>().find("deep"), std::string::npos) << answer;
  }
}

// A page on one server with a cross-origin frame from another; both report what they saw.
class ContentScripts : public Engine {
 protected:
  ContentScripts() {
    // The frame's own script reports what the page's world sees. It posts a key of its own, so its
    // report and the content script's do not overwrite each other when they are merged.
    frames.page("/frame.html",
                "<!DOCTYPE html><html><body>frame<script>"
                "window.parent.postMessage({framePage: typeof window.contentRan}, '*');"
                "</script></body></html>");
    // The listener is set up in the head, before the frame is parsed, so no message from it can
    // come too early. Object.assign gathers the reports in one object, whatever order they arrive
    // in.
    server.page("/main.html",
                "<!DOCTYPE html><html><head><script>"
                "window.reports = {};"
                "window.addEventListener('message', (e) => Object.assign(window.reports, e.data));"
                "</script></head><body>main<iframe src='" + frames.url("/frame.html") + "'></iframe></body></html>");
    server.page("/skip.html", "<!DOCTYPE html><html><body>skipped</body></html>");
  }
  TestServer frames;
};

TEST_F(ContentScripts, RunInTheirOwnWorldInTheMainFrameAndCrossOriginFrames) {
  ASSERT_TRUE(load(fixture("running-page"), kPageId));
  ASSERT_TRUE(load(fixture("running-worker"), kWorkerId));
  auto& main = page();
  ASSERT_TRUE(loadAndWait(main, server.url("/main.html")));
  WebKitWebView* view = webView(main);
  ASSERT_TRUE(TestLoop::runUntil([&] {
    // Four keys are expected: framePage from the frame's page, and frame, world and border from
    // the content script in it. Messages can arrive after the load has ended, so they are waited
    // for.
    return run(view, "return Object.keys(window.reports).length;") == 4;
  })) << run(view, "return window.reports;");
  // The extension's world has its globals; the page's own world does not, yet shares the document.
  EXPECT_EQ(run(view, "return window.contentRan === true;", ContentScriptInjector::worldName(kPageId).c_str()), true);
  EXPECT_EQ(run(view, "return typeof window.contentRan;"), "undefined");
  EXPECT_EQ(run(view, "return document.documentElement.dataset.contentRuns;"), "x");
  EXPECT_EQ(run(view, "return getComputedStyle(document.body).borderTopWidth;"), "7px");
  // The frame from the other origin got the script and the style sheet too, its own world likewise apart.
  EXPECT_EQ(run(view, "return window.reports;"),
            nlohmann::json({{"frame", frames.url("/frame.html")}, {"world", "boolean"}, {"border", "7px"},
                            {"framePage", "undefined"}}));
  // World MAIN runs in the page's own world.
  EXPECT_EQ(run(view, "return window.mainWorldRan;"), true);
  // An address the globs exclude gets none of that entry's scripts; the other extension's still run.
  ASSERT_TRUE(loadAndWait(main, server.url("/skip.html")));
  // The navigation made a new document and window, so neither value can be left over from
  // main.html.
  EXPECT_EQ(run(view, "return [document.documentElement.dataset.contentRuns || '', window.mainWorldRan === true];"),
            nlohmann::json({"", true}));
}

TEST_F(ContentScripts, UnloadLeavesNoBackgroundAndNoScriptsInNewPages) {
  ASSERT_TRUE(load(fixture("running-page"), kPageId));
  ASSERT_TRUE(started(kPageId));
  WebKitWebView* background = engine.backgroundView(kPageId);
  // GObject sets this variable to null when the view is destroyed, so the wait further down
  // watches the view itself rather than the engine's record of it.
  g_object_add_weak_pointer(G_OBJECT(background), reinterpret_cast<gpointer*>(&background));
  auto& before = page();
  ASSERT_TRUE(loadAndWait(before, server.url("/main.html")));
  EXPECT_EQ(run(webView(before), "return document.documentElement.dataset.contentRuns;"), "x");

  ASSERT_TRUE(engine.unload(kPageId));
  // The engine must have let go of the view and the context as soon as unload() returns. The view
  // object may last until the loop has run, which is why it is waited for separately.
  EXPECT_EQ(engine.backgroundView(kPageId), nullptr);
  EXPECT_EQ(engine.contexts().context(kPageId), nullptr);
  EXPECT_TRUE(TestLoop::runUntil([&] { return background == nullptr; })) << "the background view is still alive";
  // If the view is still alive, the registration has to be undone, because it would otherwise
  // write to a local variable after the test has returned.
  if (background) g_object_remove_weak_pointer(G_OBJECT(background), reinterpret_cast<gpointer*>(&background));

  // The page that had them reloads without them, and a new page never gets them.
  ASSERT_TRUE(loadAndWait(before, server.url("/main.html")));
  auto& after = page();
  ASSERT_TRUE(loadAndWait(after, server.url("/main.html")));
  for (PageView* shown : {&before, &after}) {
    EXPECT_EQ(run(webView(*shown), "return [document.documentElement.dataset.contentRuns || '', "
                                   "getComputedStyle(document.body).borderTopWidth];"),
              nlohmann::json({"", "0px"}));
    // The world can still be entered by name after the unload, but it is an empty one in which the
    // script has left nothing.
    EXPECT_EQ(run(webView(*shown), "return typeof window.contentRan;", ContentScriptInjector::worldName(kPageId).c_str()),
              "undefined");
  }
  // The scheme no longer serves the extension.
  EXPECT_EQ(run(webView(after), "try { await fetch('chrome-extension://" + kPageId +
                                    "/shared/open.txt'); return 'served'; } catch (e) { return 'refused'; }"),
            "refused");
}

// An entry with match_about_blank reaches frames without an address of their own when the page that made
// them matches, and its files share their declarations; a style sheet with globs goes by the globs too.
TEST_F(ContentScripts, AboutBlankFramesAndStyleSheetGlobsFollowTheEntry) {
  ASSERT_TRUE(load(fixture("about-frames"), kMadeId));
  // One text is served at three addresses, so differences between the results come from the
  // entry's patterns and globs alone.
  const std::string html =
      "<!DOCTYPE html><html><body>main<iframe id='srcdoc' srcdoc='<p>inside</p>'></iframe>"
      "<iframe id='blank' src='about:blank'></iframe></body></html>";
  server.page("/styled.html", html);
  server.page("/plain.html", html);
  server.page("/outside.html", html);
  // Reads the script's mark in the page and in the srcdoc frame, then the style sheet's border.
  // The frame has its parent's origin, so its document can be read from here.
  const std::string marks =
      "return [document.documentElement.dataset.marked || '',"
      " document.getElementById('srcdoc').contentDocument.documentElement.dataset.marked || '',"
      " getComputedStyle(document.body).borderTopWidth];";
  auto& view = page();
  ASSERT_TRUE(loadAndWait(view, server.url("/styled.html")));
  // The frame may get its script after the page has finished loading, so the whole result is
  // waited for and printed if it never comes.
  EXPECT_TRUE(TestLoop::runUntil([&] { return run(webView(view), marks) == nlohmann::json({"x", "x", "9px"}); }))
      << run(webView(view), marks);
  // This address matches the entry, so page and frame are marked, but not the style sheet's globs,
  // so the border stays at 0px.
  ASSERT_TRUE(loadAndWait(view, server.url("/plain.html")));
  EXPECT_TRUE(TestLoop::runUntil([&] { return run(webView(view), marks) == nlohmann::json({"x", "x", "0px"}); }))
      << run(webView(view), marks);
  // The page that made the frames is excluded: neither it nor its frames get the script.
  ASSERT_TRUE(loadAndWait(view, server.url("/outside.html")));
  EXPECT_EQ(run(webView(view), marks), nlohmann::json({"", "", "0px"}));
}

// Only the V2 background page itself can hand out its window: other pages get null.
TEST_F(Engine, OnlyTheBackgroundPageGivesItsOwnWindow) {
  ASSERT_TRUE(load(fixture("running-page"), kPageId));
  ASSERT_TRUE(started(kPageId));
  EXPECT_EQ(run(engine.backgroundView(kPageId),
                "return [chrome.extension.getBackgroundPage() === window,"
                " (await chrome.runtime.getBackgroundPage()) === window];"),
            nlohmann::json({true, true}));
}

// A V2 background page is among the extension's views, as no tab and no popup.
TEST_F(Engine, TheBackgroundPageListsItselfAmongTheViewsOfNoType) {
  ASSERT_TRUE(load(fixture("running-page"), kPageId));
  ASSERT_TRUE(started(kPageId));
  // Without a filter there is exactly one view, the background's own window. It counts as neither
  // a tab nor a popup, so both filtered lists are empty.
  EXPECT_EQ(run(engine.backgroundView(kPageId),
                "const views = chrome.extension.getViews();"
                "return [views.length === 1 && views[0] === window, chrome.extension.getViews({type: 'tab'}).length,"
                " chrome.extension.getViews({type: 'popup'}).length];"),
            nlohmann::json({true, 0, 0}));
}

// The program's way: the page builder is handed the engine, and the tabs' pages it builds get the
// extensions' scripts; a private tab does not (extensions stay out of private tabs by default).
TEST_F(ContentScripts, TabsThePageBuilderMakesAttachToTheEngineItIsHanded) {
  ASSERT_TRUE(load(fixture("running-page"), kPageId));
  test::BrowserPageHost host;
  PageBuilder builder{host, host.delegate, Preferences::shared(), &engine};
  Browser browser(builder.maker());
  // The builder needs the host, and the browser needs the builder's maker, so the host can be told
  // of the browser only once all three exist.
  host.browser = &browser;
  auto open = [&](Privacy privacy) {
    auto tab = browser.makeTab(privacy, Purpose::browsing);
    browser.watch(*tab);
    auto list = browser.tabList.tabs();
    list.push_back(tab);
    browser.tabList.tabs.set(list);
    tab->go(server.url("/main.html"));
    return tab;
  };
  auto normal = open(Privacy::normal);
  auto shy = open(Privacy::isPrivate);
  for (auto* tab : {normal.get(), shy.get()}) {
    // A tab may have no view yet, and one that has not begun also counts as not loading. Asking
    // for full progress too keeps the wait from ending before the page has loaded.
    ASSERT_TRUE(TestLoop::runUntil([&] { return PageBuilder::view(*tab) && !tab->loading() && tab->progress() == 1.0; }));
  }
  // Two tabs are open but only one page is attached, so the private one is left out altogether,
  // not just spared the scripts.
  EXPECT_EQ(engine.pages().size(), 1u);
  const std::string ran = "return document.documentElement.dataset.contentRuns || '';";
  EXPECT_EQ(run(webView(*PageBuilder::view(*normal)), ran), "x");
  EXPECT_EQ(run(webView(*PageBuilder::view(*shy)), ran), "");
  // The tab list and the two local pointers each hold the tabs, so all must let go before they can
  // be destroyed. The engine's list of pages then has to empty by itself.
  browser.tabList.tabs.set({});
  normal.reset();
  shy.reset();
  EXPECT_TRUE(TestLoop::runUntil([&] { return engine.pages().empty(); }));
}

// Debian's packaged uBlock Origin: its background page loads from the scheme and its content scripts run
// in its world on a local page. (Its API calls need the bridge; they are not looked at here.)
TEST_F(ContentScripts, UBlockOriginsBackgroundLoadsAndItsContentScriptsRun) {
  const fs::path folder = "/usr/share/chromium/extensions/ublock-origin";
  // The test needs the packaged extension on the machine and fails, rather than being skipped,
  // where it is absent.
  ASSERT_TRUE(fs::is_directory(folder)) << "webext-ublock-origin-chromium is not installed";
  ASSERT_TRUE(load(folder, kMadeId));
  ASSERT_TRUE(started(kMadeId));
  EXPECT_EQ(engine.background(kMadeId)->state(), ExtensionBackgroundHost::State::running);
  EXPECT_EQ(run(engine.backgroundView(kMadeId), "return [location.pathname, document.scripts.length > 0];"),
            nlohmann::json({"/background.html", true}));
  auto& local = page();
  ASSERT_TRUE(loadAndWait(local, server.url("/skip.html")));
  const std::string world = ContentScriptInjector::worldName(kMadeId);
  // The extension's global object is there in its own world and, as the next line checks, absent
  // from the page's, so its scripts ran without touching the page's globals.
  EXPECT_EQ(run(webView(local), "return typeof vAPI === 'object' && vAPI.uBO === true;", world.c_str()), true);
  EXPECT_EQ(run(webView(local), "return typeof vAPI;"), "undefined");
}

TEST(ExtensionScheme, TheRequesterIsTheOriginElseTheRefererElseTheView) {
  EXPECT_EQ(ExtensionScheme::requester("http://a.test", "http://b.test/p", "http://c.test/"), "http://a.test");
  // The text "null" is what an opaque origin sends. It counts as an origin and is used as it
  // stands, so such a request is not taken to come from the extension page in the view.
  EXPECT_EQ(ExtensionScheme::requester("null", "", "chrome-extension://x/"), "null");
  EXPECT_EQ(ExtensionScheme::requester("", "http://b.test/p", "chrome-extension://x/"), "http://b.test/p");
  EXPECT_EQ(ExtensionScheme::requester("", "", "http://c.test/"), "http://c.test/");
  EXPECT_EQ(ExtensionScheme::requester("", "", ""), "");
}

TEST(ContentScriptPatterns, ManifestPatternsBecomeWebKitPatterns) {
  // A port is left out, so localhost:8080 becomes localhost and the result no longer tells ports
  // apart. The * scheme stands for http and https only, so <all_urls> needs three patterns. Text
  // that is no pattern gives an empty list.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"http://127.0.0.1/*", {"http://127.0.0.1/*"}},
      {"*://*.example.com/a/*", {"*://*.example.com/a/*"}},
      {"https://*/*", {"https://*/*"}},
      {"http://localhost:8080/x", {"http://localhost/x"}},
      {"file:///home/*", {"file:///home/*"}},
      {"<all_urls>", {"*://*/*", "file:///*", "ftp://*/*"}},
      {"not a pattern", {}},
  };
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(ContentScriptInjector::webkitPatterns(pattern), expected) << pattern;
}

}  // namespace extension_engine_test
}  // namespace tolva
