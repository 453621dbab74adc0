// Scripts and style sheets an extension puts into a real page on demand, in the frames and worlds it
// chose, and the toolbar button's badge it sets from its background.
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
#include "extensions/engine/ExtensionApis.h"
#include "extensions/engine/ExtensionBackgroundHost.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "extensions/engine/ExtensionEngine.h"
#include "extensions/engine/ExtensionTab.h"
#include "extensions/engine/ExtensionTabIds.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"

namespace tolva {
namespace {

using nlohmann::json;
using test::TestLoop;
using test::TestServer;

// Runs chrome.scripting and chrome.action calls inside an extension's background view and checks
// their effect on a page shown in a real window. The fixture loads the extension under a fixed id,
// waits for its background to leave the starting state, loads the page, and then gives the page's
// web view to the single stub tab. Tests send an expression through background_ and compare the
// JSON that returns; run also reads the page directly when its DOM or computed style is the proof.
// The engine finds the page only through the stub tab ids, so the view has to be in place before a
// call names tab 7.
const std::string kId = "ccccddddeeeeffffgggghhhhiiiijjjj";
constexpr int kTab = 7;

// Counts action changes so that a test can tell accepted calls from refused ones.
struct Delegate : test::DecliningExtensionDelegate {
  int actionUpdates = 0;
  void didUpdateAction(ExtensionContext&) override { ++actionUpdates; }
};

// One tab over the test's page view: all the scripting needs of a tab is its view.
struct ViewTab : ExtensionTab {
  // Null until the fixture's page has finished loading; url() then answers nullopt instead of
  // asking a view for its address.
  WebKitWebView* view = nullptr;
  ExtensionWindow* window() override { return nullptr; }
  std::optional<std::size_t> index() override { return 0; }
  WebKitWebView* webView() override { return view; }
  std::string title() override { return {}; }
  std::optional<std::string> url() override { return view ? std::optional<std::string>(webkit_web_view_get_uri(view)) : std::nullopt; }
  bool loadingComplete() override { return true; }
  bool selected() override { return true; }
  bool pinned() override { return false; }
  bool playingAudio() override { return false; }
  double zoomFactor() override { return 1; }
  ExtensionTabSize size() override { return {}; }
  // This and the operations below change nothing but still call done at once, so a caller that
  // waits for completion is not left hanging.
  void setPinned(bool, std::function<void()> done) override { done(); }
  void setZoomFactor(double, std::function<void()> done) override { done(); }
  void loadURL(const std::string&, std::function<void()> done) override { done(); }
  void reload(bool, std::function<void()> done) override { done(); }
  void goBack(std::function<void()> done) override { done(); }
  void goForward(std::function<void()> done) override { done(); }
  void activate(std::function<void()> done) override { done(); }
  void close(std::function<void()> done) override { done(); }
};

// Maps id 7 to the one tab and back, comparing tabs by address. Other ids give null, which is how
// tab 8 becomes the unknown tab in the tests.
struct OneTab : ExtensionTabIds {
  ViewTab only;
  ExtensionTab* tab(int id) override { return id == kTab ? &only : nullptr; }
  std::optional<int> idOf(ExtensionTab& tab) override { return &tab == &only ? std::optional<int>(kTab) : std::nullopt; }
  ExtensionWindow* window(int) override { return nullptr; }
  std::optional<int> idOf(ExtensionWindow&) override { return std::nullopt; }
  ExtensionTab* tabOfView(WebKitWebView* view) override { return view == only.view ? &only : nullptr; }
  ExtensionTab* activeTab() override { return &only; }
  ExtensionWindow* lastFocusedWindow() override { return nullptr; }
};

// The body is run as a function body, so it needs its own return to give a value, and it may use
// await, as background_ does.
json run(WebKitWebView* view, const std::string& body) { return test::callInPage(view, body); }

// A page with two frames the extension may reach (another port of its host) and one it may not.
class Scripting : public ::testing::Test {
 protected:
  Scripting() {
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_present(window);
    frames.page("/a.html", "<!DOCTYPE html><html><body>a</body></html>");
    frames.page("/b.html", "<!DOCTYPE html><html><body>b</body></html>");
    server.page("/main.html", "<!DOCTYPE html><html><body>main<iframe src='" + frames.url("/a.html") +
                                  "'></iframe><iframe src='" + frames.url("/b.html") +
                                  "'></iframe><iframe srcdoc='<p>inline</p>'></iframe></body></html>");
    ExtensionEngine::Options options;
    options.storageFolder = storage / "Extension Storage";
    engine.emplace(delegate, clock, std::move(options));
    // Set before the extension loads, so that calls from its background can already resolve tab 7.
    engine->apis().setTabIds(&tabs);
    const auto loaded = engine->load(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "scripting", kId);
    EXPECT_TRUE(loaded) << loaded.error().message;
    // The host may not exist yet, hence the null check. Any state other than starting ends the
    // wait, not just a successful start.
    TestLoop::runUntil([&] {
      auto* host = engine->background(kId);
      return host && host->state() != ExtensionBackgroundHost::State::starting;
    });
    background = engine->backgroundView(kId);
    setup = PageSetup::make(false, {}, nullptr, &*engine);
    page = std::make_unique<PageView>(setup);
    gtk_window_set_child(window, page->gtkWidget());
    bool ended = false;
    // Connected before load so the finished event cannot be missed, and disconnected afterwards
    // because the lambda refers to the local ended, which is gone once the constructor returns.
    auto finished = page->loadChanged.connect([&](PageView::LoadEvent e) {
      if (e == PageView::LoadEvent::finished) ended = true;
    });
    page->load(server.url("/main.html"));
    EXPECT_TRUE(TestLoop::runUntil([&] { return ended; }));
    finished.disconnect();
    tabs.only.view = WEBKIT_WEB_VIEW(page->gtkWidget());
  }
  // The page goes first, while the engine that its setup was given still exists; the window that
  // held it goes last.
  ~Scripting() override {
    page.reset();
    engine.reset();
    gtk_window_destroy(window);
  }

  // Calls the API from the extension's background and answers {value} or {error}.
  json background_(const std::string& expression) {
    // The try block turns a rejected promise into data, so a refusal can be compared like a
    // result. Calls that resolve with nothing come back here as {value: null}.
    return run(background, "try { return {value: await " + expression + "}; } catch (e) { return {error: e.message}; }");
  }

  ManualClock clock{1.8e9};
  // The delegate, like the clock above, is handed to the engine and declared before it, so members
  // being destroyed in reverse order keeps both alive longer than the engine.
  Delegate delegate;
  OneTab tabs;
  test::TempDir storage;
  std::optional<ExtensionEngine> engine;
  WebKitWebView* background = nullptr;
  GtkWindow* window = nullptr;
  std::shared_ptr<PageSetup> setup;
  std::unique_ptr<PageView> page;
  TestServer server;
  // A second server means a second port, which makes its pages a different origin from the main
  // page.
  TestServer frames;
};

// The three script calls build on each other: the first finds frame b's id, the second writes into
// that frame, and the third reads every reachable frame from the page's own world.
TEST_F(Scripting, RunsInTheChosenFrameAndWorldWithItsArgumentsAsData) {
  // Every frame it may reach answers; the inline frame (no address of its host) is left out.
  const auto all = background_(
      "chrome.scripting.executeScript({target: {tabId: 7, allFrames: true}, func: () => location.href})");
  ASSERT_TRUE(all.contains("value")) << all;
  // Main page, a.html and b.html make three; a fourth entry would mean the srcdoc frame had
  // answered.
  ASSERT_EQ(all["value"].size(), 3u) << all;
  EXPECT_EQ(all["value"][0], json({{"frameId", 0}, {"result", server.url("/main.html")}}));
  json frameB;
  // Only the main frame has an id known beforehand, 0, so frame b is recognised by its address.
  for (const auto& entry : all["value"])
    if (entry["result"] == frames.url("/b.html")) frameB = entry["frameId"];
  ASSERT_TRUE(frameB.is_number()) << all;

  // Into frame b alone, in the extension's world; the argument arrives as the very text it was.
  const std::string tricky = "'); document.body.dataset.hacked = 1; ('";
  // Dumping the text as JSON makes it a valid string literal in this expression. If it were later
  // pasted into code instead of passed as a value, its quote and bracket would close the call and
  // set dataset.hacked. The function returns a promise, so the result 21 * 2 = 42 also shows that
  // the promise is awaited.
  const auto one = background_("chrome.scripting.executeScript({target: {tabId: 7, frameIds: [" + frameB.dump() +
                               "]}, func: (text, n) => { document.body.dataset.mark = text; window.isolatedOnly = n; "
                               "return new Promise((ok) => setTimeout(() => ok(n * 2), 0)); }, args: [" +
                               json(tricky).dump() + ", 21]})");
  ASSERT_TRUE(one.contains("value")) << one;
  EXPECT_EQ(one["value"], json::array({{{"frameId", frameB}, {"result", 42}}}));
  // Each missing value is turned into null, so that it still has a place in the JSON array.
  const auto marks = background_(
      "chrome.scripting.executeScript({target: {tabId: 7, allFrames: true}, world: 'MAIN', "
      "func: () => [document.body.dataset.mark || null, document.body.dataset.hacked || null, window.isolatedOnly || null]})");
  ASSERT_TRUE(marks.contains("value")) << marks;
  ASSERT_EQ(marks["value"].size(), 3u) << marks;
  // The DOM is shared, the extension's globals are not: the page's world never saw isolatedOnly. The
  // frames answer in the order they finish loading, so each is found by its id.
  for (const auto& entry : marks["value"]) {
    // The order is mark, hacked, isolatedOnly. Only frame b has the mark, and hacked is null
    // everywhere because the argument was never run as code.
    const json expected = entry["frameId"] == frameB ? json{tricky, nullptr, nullptr} : json{nullptr, nullptr, nullptr};
    EXPECT_EQ(entry["result"], expected) << marks;
  }

  // A file runs too, and its last value is the result.
  const auto file = background_("chrome.scripting.executeScript({target: {tabId: 7}, files: ['marker.js']})");
  // With neither frameIds nor allFrames in the target, the main frame alone answers.
  EXPECT_EQ(file["value"], json::array({{{"frameId", 0}, {"result", server.url("/main.html")}}})) << file;
}

// Each case breaks one condition: a tab that does not exist, a frame that does not exist, a file
// that is not there, and func given together with files.
TEST_F(Scripting, RefusesFramesAndTabsItCannotReach) {
  struct Case {
    std::string call;
    std::string error;
  } cases[] = {
      {"chrome.scripting.executeScript({target: {tabId: 8}, func: () => 1})", "No tab with id: 8."},
      {"chrome.scripting.executeScript({target: {tabId: 7, frameIds: [123456789]}, func: () => 1})",
       "No frame with id 123456789 in tab with id 7."},
      {"chrome.scripting.executeScript({target: {tabId: 7}, files: ['missing.js']})", "Could not load file: 'missing.js'."},
      {"chrome.scripting.executeScript({target: {tabId: 7}, func: () => 1, files: ['marker.js']})",
       "Exactly one of 'func' and 'files' must be specified."},
  };
  for (const auto& c : cases) EXPECT_EQ(background_(c.call), json({{"error", c.error}})) << c.call;
  // Nothing of the refused calls ran.
  EXPECT_EQ(run(tabs.only.view, "return document.body.dataset.marked || null;"), nullptr);
}

// Two sheets are stacked and then taken away in reverse, so the colour goes from the original to
// 4, 5, 6, to 7, 8, 9, back to 4, 5, 6 and back to the original.
TEST_F(Scripting, StyleSheetsComeAndGo) {
  auto colour = [&] { return run(tabs.only.view, "return getComputedStyle(document.body).color;"); };
  const auto before = colour();
  EXPECT_EQ(background_("chrome.scripting.insertCSS({target: {tabId: 7}, files: ['tint.css']})"), json({{"value", nullptr}}));
  EXPECT_EQ(colour(), "rgb(4, 5, 6)");
  EXPECT_EQ(background_("chrome.scripting.insertCSS({target: {tabId: 7}, css: 'body { color: rgb(7, 8, 9) !important; }'})"),
            json({{"value", nullptr}}));
  EXPECT_EQ(colour(), "rgb(7, 8, 9)");
  // Removal names the sheet by the same css text that inserted it. The file's sheet stays, so its
  // colour shows again.
  EXPECT_EQ(background_("chrome.scripting.removeCSS({target: {tabId: 7}, css: 'body { color: rgb(7, 8, 9) !important; }'})"),
            json({{"value", nullptr}}));
  EXPECT_EQ(colour(), "rgb(4, 5, 6)");
  EXPECT_EQ(background_("chrome.scripting.removeCSS({target: {tabId: 7}, files: ['tint.css']})"), json({{"value", nullptr}}));
  // Compared with the colour read at the start, so the test does not depend on a default style.
  EXPECT_EQ(colour(), before);
}

TEST_F(Scripting, TheBadgeSetInTheBackgroundReachesTheButton) {
  EXPECT_EQ(background_("chrome.action.setBadgeText({text: '12', tabId: 7})"), json({{"value", nullptr}}));
  EXPECT_EQ(background_("chrome.action.setBadgeBackgroundColor({color: [1, 2, 3, 255]})"), json({{"value", nullptr}}));
  // A refused call must leave the action alone, which the update count below confirms.
  EXPECT_EQ(background_("chrome.action.setTitle({title: 'x', tabId: 8})"), json({{"error", "No tab with id: 8."}}));
  auto* button = engine->apis().actions().state(kId);
  // An assertion that stops the test, because the pointer is dereferenced right after.
  ASSERT_NE(button, nullptr);
  // The text was set for tab 7 only, so asking without a tab still gives the empty default.
  EXPECT_EQ(button->badgeText(kTab), "12");
  EXPECT_EQ(button->badgeText(), "");
  // The colour was set without a tabId, so tab 7 inherits it.
  EXPECT_EQ(button->badgeBackground(kTab), (ExtensionActionState::Colour{1, 2, 3, 255}));
  // One update for the text and one for the colour; the refused title adds none.
  EXPECT_EQ(delegate.actionUpdates, 2);
  // Pressing it (no popup) reaches the background's onClicked with the tab.
  EXPECT_TRUE(engine->apis().actions().press(kId, {{"id", kTab}, {"url", server.url("/main.html")}}));
  EXPECT_TRUE(TestLoop::runUntil([&] { return run(background, "return self.heard.length;") == 1; }));
  // Exactly one entry, carrying the id of the tab passed to press.
  EXPECT_EQ(run(background, "return self.heard;"), json::array({json::array({"clicked", kTab})}));
}

}  // namespace
}  // namespace tolva
