// Messages from an extension to one tab's content scripts, frame by frame, and the tab the browser names as
// their sender, with real views.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>

#include "DecliningExtensionDelegate.h"
#include "PageCall.h"
#include "FakeExtensionTabs.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "TolvaPaths.h"
#include "core/ManualClock.h"
#include "extensions/engine/ExtensionBackgroundHost.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "extensions/engine/ExtensionEngine.h"
#include "extensions/engine/ExtensionTabRegistry.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"

namespace tolva {
namespace {

using nlohmann::json;
using test::TestLoop;
using test::TestServer;

// Written in the form of a browser extension id, 32 letters from a to p. The engine loads the
// fixture under it and the background page is looked up by it.
const std::string kId = "mmmmnnnnooooppppaaaabbbbccccdddd";

using NoDelegate = test::DecliningExtensionDelegate;

// The body runs as a function in the page, so it must use return to give a value and may use
// await.
json run(WebKitWebView* view, const std::string& body) { return test::callInPage(view, body); }

TEST(ExtensionTabMessages, ReachTheChosenFrameOfTheTabAndNameTheTabAsSender) {
  // Separate servers give the iframe another origin than the page around it, so the messages have
  // to reach a frame across origins.
  TestServer server, frames;
  frames.page("/frame.html", "<!DOCTYPE html><html><body>frame</body></html>");
  server.page("/main.html", "<!DOCTYPE html><html><body>main<iframe src='" + frames.url("/frame.html") +
                                "'></iframe></body></html>");
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, 400, 300);
  gtk_window_present(window);
  ManualClock clock{1.8e9};
  NoDelegate delegate;
  // Declared outside the block below so that the folder outlives the engine that keeps its
  // databases there.
  test::TempDir storage;
  {
    ExtensionEngine::Options options;
    options.storageFolder = storage / "Extension Storage";
    ExtensionEngine engine(delegate, clock, std::move(options));
    const auto loaded = engine.load(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "tabs-messages", kId);
    ASSERT_TRUE(loaded) << loaded.error().message;
    // The background page starts while the main loop runs; its view is fetched only after it has
    // left the starting state.
    ASSERT_TRUE(TestLoop::runUntil([&] {
      auto* host = engine.background(kId);
      return host && host->state() != ExtensionBackgroundHost::State::starting;
    }));
    WebKitWebView* background = engine.backgroundView(kId);

    // The page is a tab the browser reported.
    auto setup = PageSetup::make(false, {}, nullptr, &engine);
    // The setup was made with a pointer to the engine, so the page is declared after the engine
    // and is destroyed before it.
    PageView page(setup);
    gtk_window_set_child(window, page.gtkWidget());
    test::FakeExtensionWindow shown;
    std::unique_ptr<test::FakeExtensionTab> tab;
    shown.add(tab, server.url("/main.html"));
    // Ties the reported tab to the real view, which lets a message coming from that view be
    // matched to a tab id.
    tab->view = WEBKIT_WEB_VIEW(page.gtkWidget());
    // The window is reported before its tab, and both before the page loads, so the first messages
    // of the content scripts already have a tab to name.
    engine.tabs().didOpenWindow(shown);
    engine.tabs().didOpenTab(*tab);
    const int tabId = *engine.tabs().idOf(*tab);
    page.load(server.url("/main.html"));

    // Both frames said hello, each with the tab it is in.
    ASSERT_TRUE(TestLoop::runUntil([&] { return run(background, "return self.senders.length;") == 2; }))
        << run(background, "return self.senders;");
    const json senders = run(background, "return self.senders;");
    json sub;
    // The top frame is always 0, while the sub-frame's number is chosen at run time and must be
    // learnt from its message. Both messages carry the address of the tab, not of the frame.
    for (const auto& s : senders) {
      EXPECT_EQ(s["tabId"], tabId) << s;
      EXPECT_EQ(s["tabUrl"], server.url("/main.html")) << s;
      if (s["frameId"] != 0) sub = s["frameId"];
    }
    // Had both messages come from the top frame, there would be no frame number to aim at below.
    ASSERT_FALSE(sub.is_null()) << senders;

    struct Case {
      std::string options;
      json expected;
    } cases[] = {
        {"{frameId: 0}", {{"href", server.url("/main.html")}, {"top", true}}},
        {"{frameId: " + sub.dump() + "}", {{"href", frames.url("/frame.html")}, {"top", false}}},
    };
    // Each frame answers with its own address and whether it is the top one, so an answer from the
    // wrong frame differs in both fields.
    for (const auto& c : cases)
      EXPECT_EQ(run(background, "return await chrome.tabs.sendMessage(" + std::to_string(tabId) + ", 'who', " +
                                    c.options + ");"),
                c.expected)
          << c.options;

    // A port to the sub-frame alone.
    EXPECT_EQ(run(background, "const port = chrome.tabs.connect(" + std::to_string(tabId) + ", {name: 'p', frameId: " +
                                  sub.dump() + "});"
                                  "return await new Promise((done) => { port.onMessage.addListener(done);"
                                  " port.postMessage('hi'); });"),
              json({{"echo", "hi"}, {"href", frames.url("/frame.html")}, {"name", "p"}}));

    // A tab that is not there has nobody to answer.
    const json missing = run(background, "try { await chrome.tabs.sendMessage(9999, 'who'); return 'answered'; }"
                                         " catch (e) { return e.message; }");
    // The promise is rejected rather than left waiting, and the script turns the error into its
    // text so that it can be compared here.
    EXPECT_EQ(missing, "Could not establish connection. Receiving end does not exist.");

    // The page it may read, pictured as a PNG.
    const json picture = run(background, "return await chrome.tabs.captureVisibleTab({format: 'png'});");
    ASSERT_TRUE(picture.is_string()) << picture;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of the prefix.
    EXPECT_EQ(picture.get<std::string>().rfind("data:image/png;base64,", 0), 0u);
    // The prefix alone is 22 characters, so the length shows that image data follows it.
    EXPECT_GT(picture.get<std::string>().size(), 100u);

    // The tab is closed before its window, with true because the window is closing too, while both
    // objects still exist.
    engine.tabs().didCloseTab(*tab, true);
    engine.tabs().didCloseWindow(shown);
  }
  // Comes after the block, when the page view and the engine are already gone.
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tolva
