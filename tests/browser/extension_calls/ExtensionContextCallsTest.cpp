// The namespaces of an extension's own contexts as the browser answers them through the dispatcher: the
// side panel (its page, options and press behaviour), the offscreen document (one per extension, its
// checks and its wait), runtime.getContexts with its filters, and the background's wake and revive. A
// real engine with loaded extensions, no window; the hidden pages and background loads are fakes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BrowserCallsFixture.h"
#include "browser/extension_calls/BackgroundCalls.h"
#include "browser/extension_calls/ContextCalls.h"
#include "browser/extension_models/ExtensionToolbar.h"
#include "browser/extension_calls/OffscreenCalls.h"
#include "browser/extension_calls/SidePanelCalls.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionApis.h"
#include "extensions/engine/ExtensionContext.h"
#include "pages/Tab.h"

namespace tolva {
namespace extension_context_calls_test {

namespace fs = std::filesystem;
using nlohmann::json;
using test::writeFile;

constexpr const char* kPanel = "local-0000000c";  // a worker, a side panel page, an action without popup
constexpr const char* kPopup = "local-0000000d";  // background scripts only, an action with a popup
constexpr const char* kBare = "local-0000000e";   // no background, no action, no side panel

// A hidden page that loads for as long as the test says.
struct HiddenPage : Page {
  // The test alone changes this; load() does not finish by itself. loading() and progress() both
  // follow it, so whoever waits for the page sees one consistent state.
  bool busy = false;
  std::string address;
  void load(const std::string& url) override { address = url; }
  void reload() override {}
  void stop() override {}
  void goBack() override {}
  void goForward() override {}
  std::string url() const override { return address; }
  std::string title() const override { return {}; }
  double progress() const override { return busy ? 0.5 : 1.0; }
  bool loading() const override { return busy; }
  bool canGoBack() const override { return false; }
  bool canGoForward() const override { return false; }
};

// Puts four handlers behind a real dispatcher and engine, and replaces what they reach outside:
// page making, the popup, background loads and the time since the last call. Tests set the fields
// below and move the clock, so waits of many seconds take no real time.
struct ContextCallsTest : test::BrowserCallsFixture {
  // What the fakes are told and give.
  bool pagesMade = true;      // the extension's pages can be made
  bool pagesLoad = false;     // a new hidden page keeps loading
  // Weak on purpose: the test does not keep a page alive, so expired() tells whether the offscreen
  // handler and any waiting call have let go of it.
  std::vector<std::weak_ptr<HiddenPage>> made;
  // While this is empty no popup is open. The source in SetUp turns the record id into the id of
  // the running context.
  std::optional<std::pair<std::string, std::string>> popup;  // record id, page address
  // One entry for each load tried. Its size is also the index of the next outcome, so clearing it
  // starts outcomes from the beginning again.
  std::vector<std::string> loadsAsked;
  // The callbacks of loads left open, kept so that a test can answer them after their time limit
  // has passed.
  std::vector<std::function<void(std::optional<std::string>)>> loadsOpen;
  std::vector<std::string> outcomes;  // per load, in order: "ok", "fail", or "never" (left open)
  std::optional<double> quiet;        // seconds since the background last called; none: never

  std::unique_ptr<SidePanelCalls> panels;
  std::unique_ptr<OffscreenCalls> offscreen;
  std::unique_ptr<ContextCalls> contexts;
  std::unique_ptr<BackgroundCalls> background;

  void SetUp() override {
    makeExtension(kPanel, {{"background", {{"service_worker", "worker.js"}}},
                           {"action", json::object()},
                           {"side_panel", {{"default_path", "panel.html"}}}});
    makeExtension(kPopup, {{"background", {{"scripts", json::array({"bg.js"})}}},
                           {"action", {{"default_popup", "popup.html"}}}});
    makeExtension(kBare, json::object());
    start({{kPanel, "Panel", "1.0", true, false, {}, std::nullopt, std::nullopt},
           {kPopup, "Popup", "1.0", true, false, {}, std::nullopt, std::nullopt},
           {kBare, "Bare", "1.0", true, false, {}, std::nullopt, std::nullopt}});

    panels = std::make_unique<SidePanelCalls>();
    offscreen = std::make_unique<OffscreenCalls>(clock, [this](const std::string& url) -> std::shared_ptr<Page> {
      if (!pagesMade) return nullptr;
      auto page = std::make_shared<HiddenPage>();
      // Set before the page is handed over, so the handler already finds it loading at its first
      // look.
      page->busy = pagesLoad;
      page->load(url);
      // Only a weak reference is stored here; the returned pointer gives the ownership to the
      // caller.
      made.push_back(page);
      return page;
    });
    ContextCalls::Sources sources;
    sources.popup = [this]() -> std::optional<std::pair<std::string, std::string>> {
      if (!popup) return std::nullopt;
      // The context is looked up on each call, so after a restart the id is that of the new run.
      return std::pair(manager->context(popup->first)->id(), popup->second);
    };
    sources.offscreen = [this](const std::string& id) -> std::optional<std::string> {
      const Page* page = offscreen->page(id);
      // No page and a page without an address are different answers: the first gives no value, the
      // second an empty string, and that document is still listed.
      return page ? std::optional(page->url()) : std::nullopt;
    };
    contexts = std::make_unique<ContextCalls>(std::move(sources));
    BackgroundCalls::Loads loads;
    loads.has = [this](const std::string& id) {
      return engine->contexts().context(id)->extension().background().kind != ExtensionBackground::Kind::none;
    };
    loads.load = [this](const std::string& id, std::function<void(std::optional<std::string>)> done) {
      // Read before loadsAsked grows, since its size is the index: the first load takes
      // outcomes[0]. Loads past the end of the list are "never".
      const std::string outcome = loadsAsked.size() < outcomes.size() ? outcomes[loadsAsked.size()] : "never";
      loadsAsked.push_back(id);
      // Answered within the call itself, so the wake logic must cope with a completion that
      // arrives before load has returned. No value means no error.
      if (outcome == "ok") return done(std::nullopt);
      if (outcome == "fail") return done(std::string("failed"));
      loadsOpen.push_back(std::move(done));
    };
    loads.quietFor = [this](const std::string&) { return quiet; };
    background = std::make_unique<BackgroundCalls>(clock, std::move(loads));
    // These two keep things for a running extension, open panel tabs and offscreen pages, and hear
    // through the engine when it stops.
    engine->addObserver(panels.get());
    engine->addObserver(offscreen.get());
    dispatcher->plug(BrowserCallDispatcher::Group::sidePanel, panels.get());
    dispatcher->plug(BrowserCallDispatcher::Group::offscreen, offscreen.get());
    dispatcher->plug(BrowserCallDispatcher::Group::contexts, contexts.get());
    dispatcher->plug(BrowserCallDispatcher::Group::background, background.get());
  }
  // The engine has plain pointers to the two observers, so they are taken off its list before they
  // are destroyed. The contexts handler goes before the offscreen one, whose pages its source
  // reads.
  void unplug() override {
    engine->removeObserver(panels.get());
    engine->removeObserver(offscreen.get());
    background.reset();
    contexts.reset();
    offscreen.reset();
    panels.reset();
  }

  void makeExtension(const std::string& id, const json& more) {
    json manifest = {{"manifest_version", 3}, {"name", id}, {"version", "1.0"}};
    // Adds the given keys at the top level and replaces equal ones, so a caller need only name
    // what differs from the bare manifest.
    manifest.update(more);
    writeManifest(id, manifest);
    // Both scripts are written for each extension, whether or not its manifest names them, so a
    // background that is named always finds its file.
    writeFile(root / id / "worker.js", "");
    writeFile(root / id / "bg.js", "");
  }

  // Sends the call; the reply when one has come (none while the call waits).
  std::shared_ptr<std::optional<json>> send(const std::string& api, const json& args, const std::string& id) {
    auto reply = std::make_shared<std::optional<json>>();
    dispatcher->answer({{"api", api}, {"args", args}}, page(id), [reply](json answer) {
      // A call has to be answered exactly once; a second answer, say from a load that ends after
      // its time limit, fails the test here.
      EXPECT_FALSE(*reply) << "answered twice";
      *reply = std::move(answer);
    });
    return reply;
  }
  json call(const std::string& api, const json& args = json::array(), const std::string& id = kPanel) {
    // A call that still waits reads as the text "no reply", which equals neither a value nor a
    // refusal.
    return send(api, args, id)->value_or("no reply");
  }
  std::string base(const std::string& id) { return "chrome-extension://" + id + "/"; }
  std::vector<std::string> tabAddresses() {
    std::vector<std::string> out;
    for (const auto& tab : browser->tabList.tabs()) out.push_back(tab->address().value_or(""));
    return out;
  }
};

// The steps build on each other, so their order counts. "enabled" is accepted but changes nothing,
// and a path set for tab 7 is read back for tab 8 with its slashes as given. Values of the wrong
// type, such as a path of 5 or a behaviour of "no", are answered with success and leave the former
// setting in place. What one extension sets does not show in the other.
TEST_F(ContextCallsTest, SidePanelOptionsAndBehaviourAreKeptPerExtensionWhateverTheTab) {
  struct Step {
    const char* id;
    const char* api;
    json args;
    json reply;
  } steps[] = {
      {kPanel, "sidePanel.getOptions", json::array(), value({{"enabled", true}, {"path", "panel.html"}})},
      {kBare, "sidePanel.getOptions", json::array(), value({{"enabled", true}, {"path", ""}})},
      {kBare, "sidePanel.setOptions", {{{"enabled", false}}}, value(nullptr)},
      {kBare, "sidePanel.getOptions", json::array(), value({{"enabled", true}, {"path", ""}})},
      // A tab's options are the extension's: another tab reads the same.
      {kBare, "sidePanel.setOptions", {{{"tabId", 7}, {"path", "/side/page.html/"}}}, value(nullptr)},
      {kBare, "sidePanel.getOptions", {{{"tabId", 8}}}, value({{"enabled", true}, {"path", "/side/page.html/"}})},
      {kBare, "sidePanel.setOptions", {{{"path", 5}}}, value(nullptr)},
      {kBare, "sidePanel.setOptions", {"path"}, value(nullptr)},
      {kBare, "sidePanel.getOptions", json::array(), value({{"enabled", true}, {"path", "/side/page.html/"}})},
      {kPanel, "sidePanel.getOptions", json::array(), value({{"enabled", true}, {"path", "panel.html"}})},
      {kPanel, "sidePanel.getPanelBehavior", json::array(), value({{"openPanelOnActionClick", false}})},
      {kPanel, "sidePanel.setPanelBehavior", {{{"openPanelOnActionClick", true}}}, value(nullptr)},
      {kPanel, "sidePanel.setPanelBehavior", {{{"openPanelOnActionClick", "no"}}}, value(nullptr)},
      {kPanel, "sidePanel.getPanelBehavior", json::array(), value({{"openPanelOnActionClick", true}})},
      {kBare, "sidePanel.getPanelBehavior", json::array(), value({{"openPanelOnActionClick", false}})},
      {kPanel, "sidePanel.setPanelBehavior", {{{"openPanelOnActionClick", false}}}, value(nullptr)},
      {kPanel, "sidePanel.getPanelBehavior", json::array(), value({{"openPanelOnActionClick", false}})},
  };
  for (const auto& step : steps)
    EXPECT_EQ(call(step.api, step.args, step.id), step.reply) << step.id << " " << step.api << " " << step.args.dump();
}

TEST_F(ContextCallsTest, SidePanelOpenOpensTheNamedPageInANewSelectedTabEachTime) {
  // The browser may already have tabs; only those added after this point are judged.
  const auto before = tabAddresses();
  EXPECT_EQ(call("sidePanel.open", json::array(), kBare), value(nullptr));
  // With no path in the manifest and none set, the call still succeeds, it just has no page to
  // open.
  EXPECT_EQ(tabAddresses(), before) << "nothing to show: nothing opens";
  EXPECT_EQ(call("sidePanel.open", {{{"windowId", 1}}}, kPanel), value(nullptr));
  // A second open does not go back to the first tab but makes another one, which is why panel.html
  // is expected twice below.
  EXPECT_EQ(call("sidePanel.open", json::array(), kPanel), value(nullptr));
  // Slashes at both ends are dropped when the address is put together, so "//side/page.html/"
  // opens side/page.html under the extension's origin.
  call("sidePanel.setOptions", {{{"path", "//side/page.html/"}}}, kBare);
  EXPECT_EQ(call("sidePanel.open", json::array(), kBare), value(nullptr));
  auto after = tabAddresses();
  // Cuts off the tabs that were there before. The cast is there because iterator offsets are
  // signed while size() is not.
  after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before.size()));
  // Each opens after the current tab and becomes the current one.
  EXPECT_EQ(after, (std::vector<std::string>{base(kPanel) + "panel.html", base(kPanel) + "panel.html",
                                             base(kBare) + "side/page.html"}));
  ASSERT_TRUE(browser->current());
  EXPECT_EQ(browser->current()->address().value_or(""), base(kBare) + "side/page.html");
}

TEST_F(ContextCallsTest, AnExtensionThatStopsTakesItsOpenSidePanelsButNotTabsLeadingElsewhere) {
  const auto before = tabAddresses();
  call("sidePanel.open");
  call("sidePanel.open");
  call("sidePanel.open", json::array(), kBare);  // nothing
  call("sidePanel.setOptions", {{{"path", "other.html"}}}, kPopup);
  call("sidePanel.open", json::array(), kPopup);
  // Two panels of kPanel and one of kPopup; the call for kBare has no page and adds none.
  ASSERT_EQ(tabAddresses().size(), before.size() + 3);
  // One of the panels was taken elsewhere by the person.
  browser->current()->load("http://127.0.0.1/kept");
  // Stopping kPanel closes both of its tabs. Stopping kPopup closes nothing, since its only tab
  // has moved on.
  manager->setEnabled(kPanel, false);
  manager->setEnabled(kPopup, false);
  auto after = tabAddresses();
  after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before.size()));
  EXPECT_EQ(after, std::vector<std::string>{"http://127.0.0.1/kept"});
}

TEST_F(ContextCallsTest, APressOpensTheSidePanelOnlyWhenTheActionShowsNoPopup) {
  ExtensionToolbar toolbar(*manager, engine->apis().actions(), clock, defaults);
  std::vector<std::string> asked;
  // Notes each question before passing it on, so the test sees whether the toolbar asked at all
  // and not just what came of it.
  toolbar.pressOpensPanel = [&](const std::string& id) {
    asked.push_back(id);
    return panels->opensOnPress(id);
  };
  toolbar.press(kPopup);
  EXPECT_TRUE(asked.empty()) << "a popup shows as usual";
  call("sidePanel.setPanelBehavior", {{{"openPanelOnActionClick", true}}}, kPopup);
  toolbar.press(kPopup);
  EXPECT_TRUE(asked.empty()) << "even when it asked for the panel";
  toolbar.press(kPanel);
  // The toolbar asks for an action without a popup even though this extension never set
  // openPanelOnActionClick; whether the panel opens is then up to opensOnPress.
  EXPECT_EQ(asked, std::vector<std::string>{kPanel});
}

// Runs through the checks in order: an existing document first, then the address, the reasons and
// the justification. Reasons must be a list with at least one entry and text throughout, so
// "DOM_PARSER" alone and a list that contains 3 are both refused. Closing succeeds even when there
// is nothing to close.
TEST_F(ContextCallsTest, OffscreenDocumentsAreCheckedAndOnePerExtension) {
  const json good = {{"url", "/off.html"}, {"reasons", {"DOM_PARSER"}}, {"justification", "parse feeds"}};
  auto with = [&](json more) {
    json parameters = good;
    // with({}) passes null and not an empty object, and update() throws for anything but an
    // object. The check makes that case mean the good parameters unchanged.
    if (more.is_object()) parameters.update(more);
    return json::array({parameters});
  };
  json noUrl = good;
  noUrl.erase("url");
  json noJustification = good;
  noJustification.erase("justification");
  const json none = refusal(OffscreenCalls::noPage);
  struct Step {
    const char* api;
    json args;
    json reply;
    bool has;  // hasDocument afterwards
  } steps[] = {
      {"offscreen.hasDocument", json::array(), value(false), false},
      {"offscreen.createDocument", json::array(), none, false},
      {"offscreen.createDocument", {"off.html"}, none, false},
      {"offscreen.createDocument", json::array({noUrl}), none, false},
      {"offscreen.createDocument", with({{"url", 5}}), none, false},
      {"offscreen.createDocument", with({{"reasons", json::array()}}), refusal(OffscreenCalls::noReason), false},
      {"offscreen.createDocument", with({{"reasons", "DOM_PARSER"}}), refusal(OffscreenCalls::noReason), false},
      {"offscreen.createDocument", with({{"reasons", {"DOM_PARSER", 3}}}), refusal(OffscreenCalls::noReason), false},
      {"offscreen.createDocument", json::array({noJustification}), refusal(OffscreenCalls::noJustification), false},
      {"offscreen.createDocument", with({{"justification", ""}}), refusal(OffscreenCalls::noJustification), false},
      {"offscreen.createDocument", with({}), value(nullptr), true},
      // The one page is looked at first: even a call without arguments hears that.
      {"offscreen.createDocument", json::array(), refusal(OffscreenCalls::onlyOne), true},
      {"offscreen.createDocument", with({{"url", "other.html"}}), refusal(OffscreenCalls::onlyOne), true},
      {"offscreen.closeDocument", json::array(), value(nullptr), false},
      {"offscreen.closeDocument", json::array(), value(nullptr), false},
      {"offscreen.createDocument", with({{"url", "off.html"}}), value(nullptr), true},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(call(step.api, step.args), step.reply) << step.api << " " << step.args.dump();
    // Asked after each step, so a refused creation that left a document behind, or took away the
    // existing one, is noticed at the step that did it.
    EXPECT_EQ(call("offscreen.hasDocument"), value(step.has)) << "after " << step.api << " " << step.args.dump();
  }
  // Both pages were the same address; the closed one ended.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(made[0].expired());
  // The second document was asked for as "off.html" and the first as "/off.html"; a leading slash
  // makes no difference.
  EXPECT_EQ(made[1].lock()->address, base(kPanel) + "off.html");
  // Another extension has its own.
  EXPECT_EQ(call("offscreen.hasDocument", json::array(), kBare), value(false));
  EXPECT_EQ(call("offscreen.createDocument", with({}), kBare), value(nullptr));
  EXPECT_EQ(made.back().lock()->address, base(kBare) + "off.html");
  // Without the extension's pages there is nothing to make.
  pagesMade = false;
  // The address is good here, yet the answer is the same as for a missing one, and no empty entry
  // may be left that hasDocument would count.
  EXPECT_EQ(call("offscreen.createDocument", with({}), kPopup), none);
  EXPECT_EQ(call("offscreen.hasDocument", json::array(), kPopup), value(false));
}

// Creation is answered when the page has loaded or the time is up, whichever comes first. Running
// out of time is a success and not an error, so an address that never loads still gives the
// extension its document.
TEST_F(ContextCallsTest, CreatingAnOffscreenDocumentWaitsAboutFiveSecondsAtMostForItsPage) {
  const json args = {{{"url", "missing.html"}, {"reasons", {"WORKERS"}}, {"justification", "work"}}};
  pagesLoad = true;
  auto first = send("offscreen.createDocument", args, kPanel);
  EXPECT_FALSE(*first);
  clock.advance(4.8);
  EXPECT_FALSE(*first) << "still waiting";
  // The document counts from the moment it is made, so a second creation is refused even while the
  // first one waits.
  EXPECT_EQ(call("offscreen.hasDocument"), value(true));
  EXPECT_EQ(call("offscreen.createDocument", args), refusal(OffscreenCalls::onlyOne));
  // Closed meanwhile: the waiting call keeps the page until it answers.
  EXPECT_EQ(call("offscreen.closeDocument"), value(nullptr));
  EXPECT_FALSE(made[0].expired());
  // This makes 5.2 seconds in all, just past the limit, where 4.8 was still short of it.
  clock.advance(0.4);
  EXPECT_EQ(first->value_or("no reply"), value(nullptr));
  // The waiting call held the last reference, so the page closed earlier ends only with the
  // answer.
  EXPECT_TRUE(made[0].expired());
  EXPECT_EQ(call("offscreen.hasDocument"), value(false));

  // A page that finishes answers at the next look.
  auto second = send("offscreen.createDocument", args, kPanel);
  clock.advance(1.0);
  EXPECT_FALSE(*second);
  made.back().lock()->busy = false;
  // The handler looks at the page again at short intervals, and 0.03 seconds is enough to reach
  // the next look.
  clock.advance(0.03);
  EXPECT_EQ(second->value_or("no reply"), value(nullptr));
  EXPECT_EQ(call("offscreen.hasDocument"), value(true)) << "the page stays";
}

TEST_F(ContextCallsTest, AnOffscreenDocumentEndsWhenItsExtensionStopsRunning) {
  const json args = {{{"url", "off.html"}, {"reasons", {"CLIPBOARD"}}, {"justification", "copy"}}};
  // pagesLoad is off here, so the new page is not busy and the creation is answered within the
  // call.
  ASSERT_EQ(call("offscreen.createDocument", args, kPanel), value(nullptr));
  ASSERT_EQ(call("offscreen.createDocument", args, kPopup), value(nullptr));
  manager->setEnabled(kPanel, false);
  EXPECT_TRUE(made[0].expired());
  EXPECT_FALSE(made[1].expired()) << "another extension's stays";
  manager->setEnabled(kPanel, true);
  // Running again does not bring the document back; the extension has to create it anew.
  EXPECT_EQ(call("offscreen.hasDocument", json::array(), kPanel), value(false));
  // A revive restarts the extension, and that counts as stopping: its document ends although the
  // extension runs again at once.
  manager->revive(kPopup, "a test");
  EXPECT_EQ(call("offscreen.hasDocument", json::array(), kPopup), value(false));
  EXPECT_TRUE(made[1].expired());
}

TEST_F(ContextCallsTest, ContextsListTheBackgroundThePopupAndTheOffscreenDocumentThroughTheFilters) {
  const std::string panel = base(kPanel), origin = "chrome-extension://" + std::string(kPanel);
  // Builds the expected entry. The context id is the extension's id and the type joined by a dash,
  // and only the background has frame -1, the other kinds have 0.
  auto entry = [](const std::string& id, const char* type, const std::string& url, const std::string& origin) {
    return json{{"contextType", type}, {"contextId", id + "-" + type}, {"tabId", -1}, {"windowId", -1},
                {"frameId", std::string(type) == "BACKGROUND" ? -1 : 0}, {"documentUrl", url},
                {"documentOrigin", origin}, {"incognito", false}};
  };
  const json worker = entry(kPanel, "BACKGROUND", panel + "worker.js", origin);
  EXPECT_EQ(call("runtime.getContexts", json::array({json::object()})), value(json::array({worker})));
  // A background made of scripts is listed with an empty address and origin; the one with a
  // service worker shows the worker's own address.
  EXPECT_EQ(call("runtime.getContexts", json::array(), kPopup), value(json::array({entry(kPopup, "BACKGROUND", "", "")})));
  EXPECT_EQ(call("runtime.getContexts", json::array(), kBare), value(json::array()));

  popup = std::pair(std::string(kPopup), base(kPopup) + "popup.html");
  const json args = {{{"url", "off.html"}, {"reasons", {"DOM_SCRAPING"}}, {"justification", "scrape"}}};
  // The page stays busy, so the creation is not answered during this test and the list is read
  // while the document still loads.
  pagesLoad = true;
  auto waiting = send("offscreen.createDocument", args, kPanel);
  EXPECT_FALSE(*waiting) << "listed while it loads";
  const json popupEntry = entry(kPopup, "POPUP", base(kPopup) + "popup.html", "chrome-extension://" + std::string(kPopup));
  const json document = entry(kPanel, "OFFSCREEN_DOCUMENT", panel + "off.html", origin);
  // A filter counts only if it is a list of texts: a plain "BACKGROUND", or a list with a 1 in it,
  // is passed over and all entries come back. An empty documentUrls list does count and lets
  // nothing through. Types must match in case, two filters must both hold, and incognito and
  // tabIds are not looked at. An empty address matches the background that has none.
  struct Case {
    const char* id;
    json filter;
    json answer;
  } cases[] = {
      {kPanel, nullptr, {worker, document}},
      {kPanel, "BACKGROUND", {worker, document}},
      {kPanel, {{"contextTypes", "BACKGROUND"}}, {worker, document}},
      {kPanel, {{"contextTypes", {"background"}}}, json::array()},
      {kPanel, {{"contextTypes", {"OFFSCREEN_DOCUMENT", "TAB"}}}, json::array({document})},
      {kPanel, {{"contextTypes", {"POPUP"}}}, json::array()},
      {kPanel, {{"documentUrls", json::array()}}, json::array()},
      {kPanel, {{"documentUrls", {panel + "worker.js"}}}, json::array({worker})},
      {kPanel, {{"documentUrls", {panel + "worker.js", 1}}}, {worker, document}},
      {kPanel, {{"contextTypes", {"BACKGROUND"}}, {"documentUrls", {panel + "off.html"}}}, json::array()},
      {kPanel, {{"incognito", true}, {"tabIds", {1}}}, {worker, document}},
      {kPopup, {{"contextTypes", {"POPUP", "BACKGROUND"}}}, {entry(kPopup, "BACKGROUND", "", ""), popupEntry}},
      {kPopup, {{"documentUrls", {""}}}, json::array({entry(kPopup, "BACKGROUND", "", "")})},
      {kBare, {{"contextTypes", {"POPUP"}}}, json::array()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call("runtime.getContexts", json::array({c.filter}), c.id), value(c.answer)) << c.id << " " << c.filter.dump();
  // A document with no address yet is listed with an empty one.
  made.back().lock()->address.clear();
  EXPECT_EQ(call("runtime.getContexts", {{{"contextTypes", {"OFFSCREEN_DOCUMENT"}}}}),
            value(json::array({entry(kPanel, "OFFSCREEN_DOCUMENT", "", "")})));
}

// A wake asks for a load, gives it 8 seconds, and tries again after a pause of about 0.4 seconds.
// After the third failure it asks the manager to restart the extension. The caller hears the same
// null in each case, so only the manager's error list shows whether a restart took place.
TEST_F(ContextCallsTest, AWakeTriesThreeTimeLimitedLoadsThenRestartsTheExtension) {
  const auto errors = [&](const char* id) {
    auto found = manager->errors().find(id);
    return found == manager->errors().end() ? std::vector<std::string>() : found->second;
  };
  // No background: nothing is asked.
  EXPECT_EQ(call("background.wake", {"ignored"}, kBare), value(nullptr));
  EXPECT_TRUE(loadsAsked.empty());

  // Two failures, then a load: no restart.
  outcomes = {"fail", "fail", "ok"};
  auto recovered = send("background.wake", json::array(), kPanel);
  EXPECT_EQ(loadsAsked.size(), 1u);
  EXPECT_FALSE(*recovered);
  // Just over one pause. The first load failed at once, so the second is asked for at about 0.4
  // seconds and the third at about 0.8.
  clock.advance(0.41);
  EXPECT_EQ(loadsAsked.size(), 2u);
  clock.advance(0.41);
  EXPECT_EQ(loadsAsked.size(), 3u);
  EXPECT_EQ(recovered->value_or("no reply"), value(nullptr));
  EXPECT_TRUE(errors(kPanel).empty());

  // Never answered: three loads of 8 s with two pauses, then a restart.
  loadsAsked.clear();
  outcomes.clear();
  auto silent = send("background.wake", json::array(), kPanel);
  // Three limits and two pauses make 3 × 8 + 2 × 0.4 = 24.8 seconds. At 24.7 the third load still
  // has time left; the next 0.2 take it past the end.
  clock.advance(24.7);
  EXPECT_FALSE(*silent);
  EXPECT_EQ(loadsAsked.size(), 3u);
  clock.advance(0.2);
  EXPECT_EQ(silent->value_or("no reply"), value(nullptr));
  EXPECT_EQ(errors(kPanel), std::vector<std::string>{"restarted the extension: its worker wouldn't start"});
  // A load that answers after its limit changes nothing.
  for (auto& done : loadsOpen) done(std::nullopt);
  loadsOpen.clear();
  // Lets any timer left from the timed-out loads run, and still keeps within the minute after the
  // restart.
  clock.advance(30);

  // Another wake, whose loads all fail, within a minute of the restart: the manager refuses it.
  outcomes = {"fail", "fail", "fail", "fail"};
  loadsAsked.clear();
  auto again = send("background.wake", json::array(), kPanel);
  // The three failures need only the two pauses, about 0.8 seconds. The restart was roughly 31
  // seconds ago, so the manager turns this one down; the wake is answered all the same and no
  // second line is added to the errors.
  clock.advance(1);
  EXPECT_EQ(again->value_or("no reply"), value(nullptr));
  EXPECT_EQ(loadsAsked.size(), 3u);
  EXPECT_EQ(errors(kPanel).size(), 1u);
}

// A caller that says how long it waited in vain: a background that called the browser meanwhile is busy,
// one that stayed silent all that time (or never called) is restarted.
TEST_F(ContextCallsTest, ReviveLeavesABackgroundThatCalledWhileTheCallerWaited) {
  // The caller waited 30 seconds, but the background called 2 seconds ago, so it is alive and
  // false comes back without a restart.
  quiet = 2.0;
  EXPECT_EQ(call("background.revive", {30}, kPopup), value(false));
  EXPECT_EQ(manager->errors().count(kPopup), 0u);
  // Silent for 45 seconds, longer than the wait of 30, so this one counts as stuck and is
  // restarted.
  quiet = 45.0;
  EXPECT_EQ(call("background.revive", {30}, kPopup), value(nullptr));
  EXPECT_EQ(manager->errors().at(kPopup), std::vector<std::string>{"restarted the extension: its worker stopped answering"});
  // Goes past the minute in which the manager allows no second restart; otherwise the next revive
  // would add no error and prove nothing.
  clock.advance(61);
  quiet = std::nullopt;
  EXPECT_EQ(call("background.revive", {30}, kPopup), value(nullptr));
  EXPECT_EQ(manager->errors().at(kPopup).size(), 2u);
}

TEST_F(ContextCallsTest, ReviveRestartsAtMostOnceAMinuteAndLoadedBeforeFollowsTheRun) {
  const auto errors = [&](const char* id) {
    auto found = manager->errors().find(id);
    // The manager has no entry for an extension without errors, so a missing one counts as zero.
    return found == manager->errors().end() ? 0u : found->second.size();
  };
  EXPECT_EQ(call("background.loadedBefore", {true}, kPopup), value(false));
  EXPECT_EQ(call("background.revive", json::array(), kPopup), value(nullptr));
  EXPECT_EQ(manager->errors().at(kPopup), std::vector<std::string>{"restarted the extension: its worker stopped answering"});
  EXPECT_EQ(call("background.loadedBefore", json::array(), kPopup), value(true));
  clock.advance(59);
  // The refused revive is answered just like a successful one; only the unchanged count tells them
  // apart.
  EXPECT_EQ(call("background.revive", json::array(), kPopup), value(nullptr));
  EXPECT_EQ(errors(kPopup), 1u);
  // This is 61 seconds after the restart but only 2 after the refused try. That it works shows the
  // minute runs from the last restart and is not begun again by a refusal.
  clock.advance(2);
  EXPECT_EQ(call("background.revive", json::array(), kPopup), value(nullptr));
  EXPECT_EQ(errors(kPopup), 2u);
  // Switched off and on again counts as loaded before too; another extension never was.
  EXPECT_EQ(call("background.loadedBefore", json::array(), kBare), value(false));
  manager->setEnabled(kBare, false);
  manager->setEnabled(kBare, true);
  EXPECT_EQ(call("background.loadedBefore", json::array(), kBare), value(true));
}

}  // namespace extension_context_calls_test
}  // namespace tolva
