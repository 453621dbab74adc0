// The extension API's bridge end to end: real web views, the web-process module, an extension page served
// by the test's own stand-in for the scheme, and content scripts in the extension's world as the engine
// will add them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "ExtensionSchemeForTests.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "TolvaPaths.h"
#include "core/ManualClock.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionBridge.h"
#include "extensions/engine/ExtensionBridgeDelegate.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "pages/PageSetup.h"
#include "pages/WebContext.h"

namespace tolva {
namespace {

using test::TestLoop;
using test::TestServer;
using json = nlohmann::json;

// One id ties the setup together: the scheme serves the fixture under it, the extension is read
// with it, and "ext-" plus the id names the world its content scripts run in.
constexpr const char* kId = "local-00bdd9e0";
const std::string kBase = std::string("chrome-extension://") + kId + "/";

std::filesystem::path fixtureFolder() { return std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "bridge"; }

// Requests to open something are completed at once, with null where a tab or window is expected.
// The three permission prompts never call back, so a request that reaches them stays unanswered.
struct QuietDelegate : ExtensionContextsDelegate {
  void openNewTab(const ExtensionTabRequest&, ExtensionContext&, std::function<void(ExtensionTab*)> done) override { done(nullptr); }
  void openNewWindow(const ExtensionWindowRequest&, ExtensionContext&, std::function<void(ExtensionWindow*)> done) override { done(nullptr); }
  void openOptionsPage(ExtensionContext&, std::function<void()> done) override { done(); }
  void promptForPermissions(const std::set<std::string>&, std::optional<int>, ExtensionContext&,
                            std::function<void(PermissionAnswer)>) override {}
  void promptForPermissionToAccessURLs(const std::set<std::string>&, std::optional<int>, ExtensionContext&,
                                       std::function<void(PermissionAnswer)>) override {}
  void promptForMatchPatterns(const std::set<std::string>&, std::optional<int>, ExtensionContext&,
                              std::function<void(PermissionAnswer)>) override {}
  void didUpdateAction(ExtensionContext&) override {}
  void presentPopup(ExtensionContext&, const std::string&, std::function<void()> done) override { done(); }
  void sendNativeMessage(const json&, const std::string&, ExtensionContext&,
                         std::function<void(json, std::string)> done) override {
    // The error text travels as the second argument, beside a null reply.
    done(nullptr, "Specified native messaging host not found.");
  }
};

// Views shown in tabs have a tab; the extension page does not.
struct Tabs : ExtensionBridgeDelegate {
  // The pointer serves only as a key. A view without an entry has no tab, so a test that wants one
  // in the sender must add it here.
  std::map<WebKitWebView*, int> ids;
  std::optional<json> tabOf(WebKitWebView* view) override {
    auto found = ids.find(view);
    if (found == ids.end()) return std::nullopt;
    return json{{"id", found->second}};
  }
};

// The result of a function body run in a view's main frame (page world), as JSON; awaits promises.
std::string run(WebKitWebView* view, const std::string& body) {
  // The result is JSON text, so a string comes back with its quotes: returning 'a' gives "\"a\"".
  // A script that throws gives text starting with "error: ", which does not parse as JSON.
  std::string out;
  bool done = false;
  struct Wait {
    std::string* out;
    bool* done;
  } wait{&out, &done};
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* wait = static_cast<Wait*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          // A value with no JSON form gives a null pointer, which is passed on as the JSON word
          // null so that callers can still parse it.
          char* text = jsc_value_to_json(value, 0);
          *wait->out = text ? text : "null";
          g_free(text);
          g_object_unref(value);
        } else {
          *wait->out = std::string("error: ") + (error ? error->message : "");
        }
        if (error) g_error_free(error);
        *wait->done = true;
      },
      &wait);
  // The callback is delivered by the main loop, so the loop has to turn here; to the tests the
  // call then looks synchronous.
  TestLoop::runUntil([&] { return done; });
  return out;
}

// Waits until an expression is neither undefined nor null; its JSON then, or "" when it never was.
json waitFor(WebKitWebView* view, const std::string& expression) {
  // Evaluates the expression afresh in the page on each check. Undefined is turned into null
  // first, so both mean "not yet".
  json value;
  TestLoop::runUntil([&] {
    std::string text = run(view, "const v = (" + expression + "); return v === undefined ? null : v;");
    // The false turns parse exceptions off: an "error: " text becomes a discarded value and the
    // expression is simply tried again.
    value = json::parse(text, nullptr, false);
    return !value.is_discarded() && !value.is_null();
  });
  // When the wait gives up, the last value is null or discarded. Both come back as JSON null, so
  // the caller's comparison fails instead of reading a discarded value.
  return value.is_discarded() ? json() : value;
}

// Gives each test a loaded extension, a bridge and a web server. A test makes its views with
// makeView(), which attaches them to the bridge, then loads a page in each and talks to it through
// run() and waitFor(). A view that is to receive messages has to be loaded before the one that
// sends them.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ExtensionSchemeForTests::serve(kId, fixtureFolder());
    ASSERT_TRUE(PageSetup::prepareProcess()) << "the web-process module is not built";
    auto extension = Extension::read(fixtureFolder(), "en", kId);
    ASSERT_TRUE(extension->usable());
    ASSERT_TRUE(contexts.load(extension));
    // The bridge gets a pointer to tabs, so a test can still give a view its tab after this.
    bridge = std::make_unique<ExtensionBridge>(contexts, &tabs);
    // Keeps the last message posted to it in window.got, where run() can read it, and frames a
    // page of another origin.
    server.page("/top.html", "<!doctype html><title>top</title>"
                             "<script>addEventListener('message', (e) => { window.got = e.data; });</script>"
                             "<iframe src='" + crossOrigin("/frame.html") + "'></iframe>");
    server.page("/frame.html", "<!doctype html><title>frame</title><p>framed</p>");
    server.page("/plain.html", "<!doctype html><title>plain</title><p>plain</p>");
    server.page("/other.html", "<!doctype html><title>other</title><p>other</p>");
    // Reports what a plain web page can see. typeof gives "undefined" for a missing name instead
    // of throwing, while reading a property of a parent from another origin throws, which is
    // reported as "refused".
    server.page("/probe.html",
                "<!doctype html><title>probe</title><script>"
                "let reach = 'none'; try { reach = typeof parent.chrome; } catch (e) { reach = 'refused'; }"
                "parent.postMessage({own: typeof chrome, browser: typeof browser, parent: reach}, '*');"
                "</script>");
  }

  // Views are detached while their windows still keep them alive, and the bridge goes last. A test
  // that destroys a window itself must first take the window and its view out of both lists.
  void TearDown() override {
    for (auto* view : views) bridge->detach(view);
    for (auto* window : windows) gtk_window_destroy(window);
    bridge.reset();
  }

  // The same server under another name: another origin.
  std::string crossOrigin(const std::string& path) { return "http://localhost:" + std::to_string(server.port()) + path; }

  // A view in a window of its own; `contentScript` runs in the extension's world in every frame.
  WebKitWebView* makeView(const std::string& contentScript = "") {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    if (!contentScript.empty()) {
      // The world's name is what marks the script as the extension's, since attribute() reads the
      // id from it. The script starts before the page's own, and the two null lists leave it
      // unrestricted by URL.
      WebKitUserScript* script = webkit_user_script_new_for_world(
          contentScript.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
          (std::string("ext-") + kId).c_str(), nullptr, nullptr);
      webkit_user_content_manager_add_script(manager, script);
      webkit_user_script_unref(script);
    }
    // The program's context is the one that loads our module into its web processes.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", tolva::WebContext::shared(),
                                              "user-content-manager", manager, nullptr));
    // The view holds its own reference to the manager, so the one from its creation is given up.
    g_object_unref(manager);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 400, 300);
    gtk_window_set_child(window, GTK_WIDGET(view));
    gtk_window_present(window);
    windows.push_back(window);
    views.push_back(view);
    // Attached before anything is loaded, so the bridge already knows the view when its first
    // script calls the API.
    bridge->attach(view);
    return view;
  }

  // Loads a URL and waits for the load to end. WebKit reports FINISHED after a failed load too, so
  // true means that loading ended, not that the page arrived.
  static bool load(WebKitWebView* view, const std::string& url) {
    bool finished = false;
    // The plus turns the lambda into a plain function pointer, which is what G_CALLBACK can cast.
    gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, bool* done) {
                                        if (event == WEBKIT_LOAD_FINISHED) *done = true;
                                      }),
                                      &finished);
    webkit_web_view_load_uri(view, url.c_str());
    bool ok = TestLoop::runUntil([&] { return finished; });
    // The handler writes to a local variable, so it must not outlive this call; the view is often
    // loaded again later.
    g_signal_handler_disconnect(view, handler);
    return ok;
  }

  ManualClock clock{1.8e9};
  QuietDelegate delegate;
  ExtensionContexts contexts{delegate, clock};
  Tabs tabs;
  // Held by pointer because it is made in SetUp, after the extension is loaded, and dropped in
  // TearDown before the members it was built from.
  std::unique_ptr<ExtensionBridge> bridge;
  TestServer server;
  // Filled in step with views: the window at an index holds the view at the same index.
  std::vector<GtkWindow*> windows;
  std::vector<WebKitWebView*> views;
};

TEST_F(Bridge, ContentScriptInCrossOriginFrameIsAnsweredLaterWithItsTrueSender) {
  WebKitWebView* listener = makeView();
  ASSERT_TRUE(load(listener, kBase + "listener.html"));
  // The message claims another sender; only what the web process saw counts.
  WebKitWebView* page = makeView(R"(
    if (location.pathname === '/frame.html') {
      chrome.runtime.sendMessage({from: 'frame', sender: {id: 'local-ffffffff', url: 'http://evil.example/', frameId: 0}},
        (reply) => parent.postMessage({reply, lastError: chrome.runtime.lastError ? chrome.runtime.lastError.message : null}, '*'));
    })");
  // Set before the load, as the frame sends its message while the page is still loading.
  tabs.ids[page] = 7;
  ASSERT_TRUE(load(page, server.url("/top.html")));

  // By now the message has gone from the frame to the listener page, the reply has come back to
  // the frame's callback, and the frame has posted it to the top page.
  json got = waitFor(page, "window.got");
  ASSERT_TRUE(got.is_object()) << got;
  EXPECT_TRUE(got["lastError"].is_null()) << got;
  const json& reply = got["reply"];
  EXPECT_EQ(reply["echo"]["from"], "frame");
  const json& sender = reply["sender"];
  EXPECT_EQ(sender["id"], kId);
  // The URL and origin are those of the frame that sent the message, not of the page around it,
  // which is served as another host.
  EXPECT_EQ(sender["url"], crossOrigin("/frame.html"));
  EXPECT_EQ(sender["origin"], "http://localhost:" + std::to_string(server.port()));
  ASSERT_TRUE(sender["frameId"].is_number()) << sender;
  EXPECT_GT(sender["frameId"].get<double>(), 0);  // a child frame, not the main frame's 0
  EXPECT_EQ(sender["tab"]["id"], 7);

  // The listener saw the same sender.
  json heard = waitFor(listener, "window.heard.length ? window.heard : null");
  // Exactly one delivery, and its sender equals the one in the reply, so nothing was changed on
  // the way back.
  ASSERT_EQ(heard.size(), 1u) << heard;
  EXPECT_EQ(heard[0]["sender"], sender);
  EXPECT_EQ(bridge->messaging().pendingMessages(), 0u);
}

TEST_F(Bridge, PortCarriesMessagesBothWaysAndClosesWhenThePageNavigates) {
  // Within the site the page keeps its web process; to another site it may move to a new one, and the old
  // one says nothing on the way out.
  WebKitWebView* listener = makeView();
  ASSERT_TRUE(load(listener, kBase + "listener.html"));
  // The first address stays on the page's origin and the second leaves it, which covers both ways
  // a port can lose its page.
  for (const std::string& next : {server.url("/other.html"), crossOrigin("/other.html")}) {
    SCOPED_TRACE(next);
    // The listener page serves both passes, so what the first one left must be cleared or the
    // second would see a port already closed.
    run(listener, "window.portClosed = undefined; window.portName = undefined; return 1;");
    // The script runs again on the page navigated to; the path test keeps it from opening a second
    // port there. Results go into the dataset because the extension's world and the page's share
    // the document but not their variables.
    WebKitWebView* page = makeView(R"(
      if (window === top && location.pathname === '/plain.html') {
        const port = chrome.runtime.connect({name: 'talk'});
        port.onMessage.addListener((m) => {
          document.documentElement.dataset.got = (document.documentElement.dataset.got || '') + m + ';';
        });
        port.postMessage('ping');
        document.addEventListener('again', () => port.postMessage('again'));
      })");
    ASSERT_TRUE(load(page, server.url("/plain.html")));

    EXPECT_EQ(waitFor(page, "document.documentElement.dataset.got"), "pong:ping;");
    EXPECT_EQ(waitFor(listener, "window.portName"), "talk");
    json sender = waitFor(listener, "window.portSender");
    EXPECT_EQ(sender["frameId"], 0);
    EXPECT_EQ(sender["url"], server.url("/plain.html"));
    // The first pass's view is still open in the second, so a count of 1 also shows that its port
    // is gone.
    EXPECT_EQ(bridge->messaging().openPorts(), 1u);

    // A page script's made-up pagehide does not close the port: it still carries the next message.
    run(page, "dispatchEvent(new PageTransitionEvent('pagehide')); document.dispatchEvent(new Event('again')); return 1;");
    // The "|| null" turns false into "not yet", so the wait goes on until the second answer has
    // been appended to the first.
    EXPECT_EQ(waitFor(page, "document.documentElement.dataset.got === 'pong:ping;pong:again;' || null"), true);
    EXPECT_EQ(run(listener, "return window.portClosed === undefined;"), "true");

    ASSERT_TRUE(load(page, next));
    EXPECT_EQ(waitFor(listener, "window.portClosed"), true);
    // The bridge's count is waited for separately, since the listener may hear of the closing
    // before the count is read as zero.
    EXPECT_TRUE(TestLoop::runUntil([&] { return bridge->messaging().openPorts() == 0; }));
  }
}

TEST_F(Bridge, AViewThatGoesAwayClosesItsPortsEvenWithoutBeingDetached) {
  WebKitWebView* listener = makeView();
  ASSERT_TRUE(load(listener, kBase + "listener.html"));
  WebKitWebView* page = makeView(R"(
    if (window === top) chrome.runtime.connect({name: 'short'}).onMessage.addListener((m) => {
      document.documentElement.dataset.got = m;
    });)");
  ASSERT_TRUE(load(page, server.url("/plain.html")));
  run(page, "return 1;");
  EXPECT_EQ(waitFor(listener, "window.portName"), "short");
  ASSERT_EQ(bridge->messaging().openPorts(), 1u);

  // The page was made last, so it and its window are at the back of the lists. Removing both keeps
  // TearDown from touching them after the window is destroyed.
  views.pop_back();
  GtkWindow* window = windows.back();
  windows.pop_back();
  gtk_window_destroy(window);
  // No detach() was called: the bridge has to notice by itself that the view is gone and tell the
  // other end.
  EXPECT_EQ(waitFor(listener, "window.portClosed"), true);
  EXPECT_EQ(bridge->messaging().openPorts(), 0u);
}

TEST_F(Bridge, ErrorsReachCallbacksAsLastErrorAndPromisesAsRejections) {
  WebKitWebView* page = makeView();
  ASSERT_TRUE(load(page, kBase + "listener.html"));
  // Only this page listens, and a sender never hears itself.
  json callback = json::parse(run(page, R"(
    return await new Promise((resolve) => chrome.runtime.sendMessage({}, (reply) => {
      const inside = chrome.runtime.lastError ? chrome.runtime.lastError.message : null;
      setTimeout(() => resolve({inside, reply: reply === undefined, after: chrome.runtime.lastError === undefined}), 0);
    }));)"));
  EXPECT_EQ(callback["inside"], "Could not establish connection. Receiving end does not exist.");
  EXPECT_EQ(callback["reply"], true);
  EXPECT_EQ(callback["after"], true);

  // The whole expected text is JSON, hence the outer quotes and the escaped ones around the
  // address.
  EXPECT_EQ(run(page, R"(
    try { await chrome.runtime.setUninstallURL('ftp://example.org/'); return 'resolved'; }
    catch (e) { return e.message; })"),
            R"("Invalid URL: \"ftp://example.org/\".")");
  json platform = json::parse(run(page, "return await chrome.runtime.getPlatformInfo();"));
  EXPECT_EQ(platform["os"], "linux");
  // An accepted address is kept for the extension, so the browser side can be asked for it
  // directly.
  EXPECT_EQ(run(page, "await chrome.runtime.setUninstallURL('https://example.org/bye'); return 1;"), "1");
  EXPECT_EQ(bridge->runtime().uninstallURL(kId), "https://example.org/bye");
  // The path given starts with a slash and the base ends with one, yet the result has a single
  // slash between them.
  EXPECT_EQ(run(page, "return chrome.runtime.getURL('/a/b.html') + ' ' + chrome.runtime.getManifest().name;"),
            "\"" + kBase + "a/b.html Bridge Fixture\"");
}

TEST_F(Bridge, AListenerMayAnswerWithAPromiseAndItsFailureReachesTheSender) {
  WebKitWebView* receiver = makeView();
  ASSERT_TRUE(load(receiver, kBase + "blank.html"));
  // An async listener returns a promise. Its value becomes the reply, so n = 2 gives
  // {"doubled":4}, and its error's message becomes the sender's error.
  run(receiver, R"(
    chrome.runtime.onMessage.addListener(async (m) => {
      if (m.fail) throw new Error('no thanks');
      return {doubled: m.n * 2};
    });
    return 1;)");
  WebKitWebView* sender = makeView();
  ASSERT_TRUE(load(sender, kBase + "blank.html"));
  EXPECT_EQ(run(sender, "return await chrome.runtime.sendMessage({n: 2});"), R"({"doubled":4})");
  // The same failure is asked for in both styles: here the promise is rejected, and below the
  // callback finds the text in lastError.
  EXPECT_EQ(run(sender, "try { await browser.runtime.sendMessage({fail: true}); return 'answered'; } catch (e) { return e.message; }"),
            "\"no thanks\"");
  EXPECT_EQ(run(sender, R"(
    return await new Promise((resolve) => chrome.runtime.sendMessage({fail: true},
      () => resolve(chrome.runtime.lastError && chrome.runtime.lastError.message)));)"),
            "\"no thanks\"");
}

TEST_F(Bridge, WebPagesAndSandboxedFramesGetNoApiNorAnyWayToTheTransport) {
  // Four types in a fixed order: sendMessage, connectNative, reload and storage.local.get. The
  // second and third must be undefined in a content script.
  WebKitWebView* page = makeView(R"(
    document.documentElement.dataset.api = typeof chrome.runtime.sendMessage + ' ' +
      typeof chrome.runtime.connectNative + ' ' + typeof chrome.runtime.reload + ' ' + typeof chrome.storage.local.get;)");
  ASSERT_TRUE(load(page, server.url("/plain.html")));
  // The content script has the API, without native messaging or privileged calls.
  EXPECT_EQ(waitFor(page, "document.documentElement.dataset.api"), "function undefined undefined function");
  // The page's own scripts have neither the objects nor anything that reaches the browser.
  json own = json::parse(run(page, R"(
    const names = Object.getOwnPropertyNames(window).filter((n) => /chrome|browser|tolva|post/i.test(n) && n !== 'postMessage');
    return {chrome: typeof chrome, browser: typeof browser, names};)"));
  EXPECT_EQ(own["chrome"], "undefined");
  EXPECT_EQ(own["browser"], "undefined");
  EXPECT_TRUE(own["names"].empty()) << own;

  // A web page framed by an extension page is a web page.
  WebKitWebView* framing = makeView();
  ASSERT_TRUE(load(framing, kBase + "framed.html?web=" + server.url("/probe.html")));
  // Shows that the framing page does have the API, so its absence in the frames below is not just
  // a missing setup.
  EXPECT_EQ(run(framing, "return typeof chrome.runtime.sendMessage;"), "\"function\"");
  json probe = waitFor(framing, "window.probe");
  EXPECT_EQ(probe["own"], "undefined");
  EXPECT_EQ(probe["browser"], "undefined");
  // The framed page differs in origin from the extension page around it, so it cannot borrow the
  // parent's objects either.
  EXPECT_EQ(probe["parent"], "refused");
  json sandboxed = waitFor(framing, "window.sandboxProbe");
  // A sandboxed frame has an opaque origin, which is written as the string "null".
  EXPECT_EQ(sandboxed["origin"], "null");
  EXPECT_EQ(sandboxed["chrome"], "undefined");
}

TEST_F(Bridge, EventsReachEveryPageAndContentScriptOfTheirExtensionAndUnloadEndsTheApi) {
  WebKitWebView* listener = makeView();
  ASSERT_TRUE(load(listener, kBase + "listener.html"));
  run(listener, "window.changes = []; chrome.storage.onChanged.addListener((c, area) => changes.push({c, area})); return 1;");
  WebKitWebView* page = makeView(R"(
    chrome.storage.onChanged.addListener((c, area) => {
      document.documentElement.dataset.changed = (document.documentElement.dataset.changed || '') + area + ':' + c.k.newValue + ';';
    });)");
  ASSERT_TRUE(load(page, server.url("/plain.html")));

  // Another extension's event reaches none of this one's pages; deliveries to a view keep their order.
  bridge->dispatch("local-ffffffff", "storage.onChanged", json::array({{{"k", {{"newValue", 1}}}}, "local"}));
  bridge->dispatch(kId, "storage.onChanged", json::array({{{"k", {{"newValue", 5}}}}, "sync"}));
  EXPECT_EQ(waitFor(page, "document.documentElement.dataset.changed"), "sync:5;");
  json changes = waitFor(listener, "window.changes.length ? window.changes : null");
  ASSERT_EQ(changes.size(), 1u) << changes;
  EXPECT_EQ(changes[0]["area"], "sync");
  EXPECT_EQ(changes[0]["c"]["k"]["newValue"], 5);

  // Once the extension is unloaded its pages' calls fail.
  ASSERT_TRUE(contexts.unload(kId));
  // The page itself stays open after the unload; its call must still end with an error instead of
  // waiting without an answer.
  EXPECT_EQ(run(listener, "try { await chrome.runtime.getPlatformInfo(); return 'answered'; } catch (e) { return e.message; }"),
            "\"Extension context invalidated.\"");
}

// What reaches the bridge is attributed from the web process's report alone.
TEST(BridgeSenders, OnlyExtensionWorldsAndExtensionPagesSpeakForAnExtension) {
  // One report from a web process: the frame number as text, the frame's URL and the script
  // world's name, with the id that must come out.
  struct Case {
    const char* frame;
    const char* url;
    const char* world;
    const char* id;  // nullptr: dropped
  };
  // A named world decides first: "ext-" plus a well-formed id speaks for that id whatever the URL
  // is. With an empty world the id comes from a chrome-extension URL. Ids in capitals or with path
  // characters are dropped, as is a frame that is empty or not a number.
  const Case cases[] = {
      {"5", "http://127.0.0.1/page.html", "ext-local-00bdd9e0", "local-00bdd9e0"},
      {"5", "chrome-extension://local-00bdd9e0/popup.html", "", "local-00bdd9e0"},
      {"5", "chrome-extension://abcdefghijklmnopabcdefghijklmnop/x.html", "", "abcdefghijklmnopabcdefghijklmnop"},
      {"5", "http://127.0.0.1/page.html", "", nullptr},               // a web page's own world
      {"5", "about:blank", "", nullptr},
      {"5", "chrome-extension://../etc/passwd", "", nullptr},
      {"5", "chrome-extension://LOCAL-00BDD9E0/x.html", "", nullptr},
      {"5", "http://127.0.0.1/page.html", "ext-../../x", nullptr},
      {"5", "http://127.0.0.1/page.html", "Tolva", nullptr},           // the program's own world
      {"5", "http://127.0.0.1/page.html", "ext-", nullptr},
      {"", "chrome-extension://local-00bdd9e0/popup.html", "", nullptr},  // no frame
      {"x5", "chrome-extension://local-00bdd9e0/popup.html", "", nullptr},
  };
  for (const auto& c : cases) {
    auto sender = ExtensionBridge::attribute(1, c.frame, c.url, true, c.world);
    if (!c.id) {
      EXPECT_FALSE(sender) << c.url << " in \"" << c.world << "\"";
      continue;
    }
    ASSERT_TRUE(sender) << c.url << " in \"" << c.world << "\"";
    EXPECT_EQ(sender->extensionId, c.id);
    // The sender is a content script exactly when the report named a world; an extension page has
    // none.
    EXPECT_EQ(sender->contentScript(), *c.world != 0);
  }
}

TEST(BridgeSenders, ContentScriptsReachNeitherNativeMessagingNorPrivilegedNamespaces) {
  struct Case {
    const char* space;
    const char* method;
    bool open;
  };
  const Case cases[] = {
      {"runtime", "sendMessage", true},          {"runtime", "connect", true},
      {"storage.local", "get", true},            {"i18n", "detectLanguage", true},
      {"runtime", "sendNativeMessage", false},   {"runtime", "connectNative", false},
      {"runtime", "reload", false},              {"runtime", "openOptionsPage", false},
      {"alarms", "create", false},               {"permissions", "request", false},
      {"tabs", "query", false},
      // The storage itself refuses content scripts this, with its own error text.
      {"storage.session", "setAccessLevel", true}, {"storage.managed", "get", true},
  };
  // Asks the rule alone, without a bridge or a loaded extension.
  for (const auto& c : cases)
    EXPECT_EQ(ExtensionBridge::openToContentScripts(c.space, c.method), c.open) << c.space << "." << c.method;

  // And the bridge refuses them with an error, whatever the page side offers.
  ManualClock clock{1.8e9};
  QuietDelegate delegate;
  ExtensionContexts contexts{delegate, clock};
  ASSERT_TRUE(contexts.load(Extension::read(fixtureFolder(), "en", kId)));
  // Made without a tab delegate, and no view is attached: route() is called directly with a sender
  // built by attribute().
  ExtensionBridge bridge(contexts);
  auto sender = ExtensionBridge::attribute(1, "9", "http://127.0.0.1/", false, std::string("ext-") + kId);
  ASSERT_TRUE(sender);
  for (const char* method : {"sendNativeMessage", "connectNative", "reload"}) {
    std::optional<std::string> error;
    bool answered = false;
    // The answer is checked right after route() returns, with no loop turning in between, so a
    // refusal has to come within the call.
    bridge.route({"runtime", method, json::array({"app", "x"}), *sender}, ExtensionEndpoint{}, [&](json, std::optional<std::string> e) {
      answered = true;
      error = e;
    });
    EXPECT_TRUE(answered) << method;
    // The error is tested for presence before it is searched, so a call that succeeded fails the
    // check and is not dereferenced.
    EXPECT_TRUE(error && error->find("not available to content scripts") != std::string::npos) << method;
  }
  // A loaded extension's page may; an unloaded one's may not.
  auto page = ExtensionBridge::attribute(1, "3", kBase + "listener.html", true, "");
  json info;
  bridge.route({"runtime", "getPlatformInfo", json::array(), *page}, ExtensionEndpoint{}, [&](json result, auto) { info = result; });
  EXPECT_EQ(info["os"], "linux");
  contexts.unload(kId);
  std::optional<std::string> gone;
  bridge.route({"runtime", "getPlatformInfo", json::array(), *page}, ExtensionEndpoint{}, [&](json, auto e) { gone = e; });
  // The sender is the same one that was answered above; only the unload has changed the outcome.
  // An empty optional would not equal the text, so a call that succeeds fails here.
  EXPECT_EQ(gone, "Extension context invalidated.");
}

}  // namespace
}  // namespace tolva
