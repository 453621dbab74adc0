/*
 * Drives the tabs and windows APIs against one fake window and its fake tabs, with no browser
 * running. A call goes in through ask as if a page of the extension had sent it, passes the checks
 * on permission, private access and address, and ends either at a fake tab, which notes it in did,
 * or at the delegate, which opens a new tab. Changes travel the other way: a test alters a fake
 * first, then reports it to the registry, and the extension's events land in events.sent. The
 * tests write ids as plain numbers, so they depend on the order in which the fixture reports its
 * window and tabs.
 */
#include <gtest/gtest.h>

#include "ExtensionApiHarness.h"
#include "FakeExtensionTabs.h"
#include "core/ManualClock.h"
#include "extensions/engine/ExtensionTabRegistry.h"
#include "extensions/engine/ExtensionTabsApi.h"
#include "extensions/engine/ExtensionWindowsApi.h"

namespace tolva {
namespace {

using nlohmann::json;
using test::ask;
using test::FakeExtensionTab;
using test::FakeExtensionWindow;

// Opens fake tabs at the end of the one window and reports them, as the browser would.
struct OpeningDelegate : test::AskingDelegate {
  // The fixture sets both pointers in its constructor; openNewTab uses them unchecked, so they
  // must be set before the first create.
  ExtensionTabRegistry* registry = nullptr;
  FakeExtensionWindow* window = nullptr;
  // Owns the opened tabs. The vector may move its pointers as it grows, but the tabs stay at their
  // addresses, so the pointers handed to the registry and to done hold.
  std::vector<std::unique_ptr<FakeExtensionTab>> opened;
  // Every request that got as far as the delegate; a refused address must not add one.
  std::vector<ExtensionTabRequest> requests;
  // Calls done before returning, so a test can read the answer to a create as soon as ask comes
  // back.
  void openNewTab(const ExtensionTabRequest& request, ExtensionContext&, std::function<void(ExtensionTab*)> done) override {
    requests.push_back(request);
    opened.emplace_back();
    // The entry just added is empty; add fills it with the new tab. A request without an address
    // opens about:blank.
    auto& tab = window->add(opened.back(), request.url.empty() ? "about:blank" : request.url);
    // Set before the tab is reported, so the registry first sees it already pinned.
    tab.pin = request.pinned;
    registry->didOpenTab(tab);
    if (request.active) window->active = &tab;
    done(&tab);
  }
};

class TabsApi : public ::testing::Test {
 protected:
  TabsApi() {
    delegate.registry = &registry;
    delegate.window = &window;
    auto loaded = contexts.load(test::apiFixture());
    // A constructor cannot use ASSERT, which returns from its function, so a failed load is only
    // recorded here; context then stays null and id empty.
    EXPECT_TRUE(loaded) << loaded.error().message;
    if (loaded) context = *loaded;
    id = context ? context->id() : "";
    window.add(web, "https://www.example.com/secret");
    window.add(local, "http://127.0.0.1/page");
    window.add(hidden, "https://private.test/");
    web->pageTitle = "Secret";
    local->pageTitle = "Local";
    // Marked private before it is reported, so the registry never sees it as an ordinary tab.
    hidden->privateTab = true;
    // The window is reported first, then the tabs in this order, which gives window id 1 and tab
    // ids 1 for web, 2 for local and 3 for hidden.
    registry.didOpenWindow(window);
    for (auto* t : {web.get(), local.get(), hidden.get()}) registry.didOpenTab(*t);
    // Drops whatever the setup sent, so events.sent[0] is the first event a test causes itself.
    events.sent.clear();
  }
  // The arguments go in as one array in call order: get for tab 3 is [3], update is [2, {...}].
  std::shared_ptr<test::Answer> tabs(const std::string& method, json args = json::array()) {
    return ask(tabsApi, test::pageSender(id), "tabs", method, std::move(args));
  }
  // What of each tab a query gives: "id url title", with "-" for what is left out.
  std::vector<std::string> seen(const json& query = json::object()) {
    std::vector<std::string> out;
    auto answer = tabs("query", json::array({query}));
    EXPECT_FALSE(answer->error) << *answer->error;
    // An absent key and an empty text stay apart: the private tab without a title ends in a bare
    // space, while a withheld title reads "-".
    for (const auto& t : answer->result)
      out.push_back(std::to_string(t["id"].get<int>()) + " " + t.value("url", "-") + " " + t.value("title", "-"));
    return out;
  }

  ManualClock clock{1.8e9};
  OpeningDelegate delegate;
  ExtensionContexts contexts{delegate, clock};
  test::RecordedEvents events;
  ExtensionTabRegistry registry;
  ExtensionTabsApi tabsApi{contexts, events, registry};
  ExtensionWindowsApi windowsApi{contexts, events, registry};
  FakeExtensionWindow window;
  std::unique_ptr<FakeExtensionTab> web, local, hidden;
  std::shared_ptr<ExtensionContext> context;
  std::string id;
};

// Address and title only with the "tabs" permission or access to the tab's address; private tabs only
// with the user's leave, whatever else the extension holds.
TEST_F(TabsApi, WhatAQueryShowsFollowsThePermissions) {
  struct Case {
    bool tabsPermission, privateAccess;
    json query;
    std::vector<std::string> expected;
  } cases[] = {
      {true, false, json::object(), {"1 https://www.example.com/secret Secret", "2 http://127.0.0.1/page Local"}},
      {false, false, json::object(), {"1 - -", "2 http://127.0.0.1/page Local"}},
      {true, true, json::object(),
       {"1 https://www.example.com/secret Secret", "2 http://127.0.0.1/page Local", "3 https://private.test/ "}},
      {false, true, json::object(), {"1 - -", "2 http://127.0.0.1/page Local", "3 - -"}},
      // A tab it may not read never matches an address or title, so a query cannot probe for them.
      {false, false, {{"url", "https://www.example.com/*"}}, {}},
      {true, false, {{"url", "https://www.example.com/*"}}, {"1 https://www.example.com/secret Secret"}},
      {false, false, {{"title", "*o*"}}, {"2 http://127.0.0.1/page Local"}},
      {true, false, {{"active", true}}, {"1 https://www.example.com/secret Secret"}},
      {true, false, {{"index", 1}, {"currentWindow", true}}, {"2 http://127.0.0.1/page Local"}},
  };
  for (const auto& c : cases) {
    // The rows share one context, so what the row before decided about "tabs" is cleared before
    // this row grants or denies it.
    context->forget("tabs");
    if (c.tabsPermission) context->grant("tabs");
    else context->deny("tabs");
    context->setPrivateAccess(c.privateAccess);
    EXPECT_EQ(seen(c.query), c.expected) << c.tabsPermission << c.privateAccess << " " << c.query.dump();
  }
  context->setPrivateAccess(false);
  // With private access off, tab 3 gets the same error as an id that does not exist, so the answer
  // does not give away that a private tab is there.
  EXPECT_EQ(*tabs("get", json::array({3}))->error, "No tab with id: 3.");
  // Tab 1 is a good id and comes first, yet it must stay open: the whole list has to be checked
  // before the first close.
  EXPECT_EQ(*tabs("remove", json::array({json::array({1, 3})}))->error, "No tab with id: 3.");
  EXPECT_TRUE(web->did.empty()) << "nothing closed when one id is wrong";
}

// Sends each address through both create and update, since either could load it. Script addresses
// are refused in any letter case and even with file access on; file addresses depend on that
// access alone.
TEST_F(TabsApi, NewTabsAndNavigationsRefuseScriptAndFileAddresses) {
  struct Case {
    const char* url;
    bool fileAccess;
    bool allowed;
  } cases[] = {
      {"javascript:alert(1)", true, false},
      {"JavaScript:alert(1)", false, false},
      {"file:///etc/passwd", false, false},
      {"file:///tmp/page.html", true, true},
      {"https://www.example.org/", false, true},
  };
  for (const auto& c : cases) {
    context->setFileAccess(c.fileAccess);
    // Tabs opened by earlier rows stay in the list, so the check is on growth: one more request
    // when allowed, none when refused.
    const auto before = delegate.requests.size();
    auto created = tabs("create", json::array({{{"url", c.url}}}));
    EXPECT_EQ(!created->error, c.allowed) << c.url;
    EXPECT_EQ(delegate.requests.size(), before + (c.allowed ? 1 : 0)) << c.url;
    auto updated = tabs("update", json::array({2, {{"url", c.url}}}));
    EXPECT_EQ(!updated->error, c.allowed) << c.url;
    EXPECT_EQ(local->address, c.allowed ? c.url : "http://127.0.0.1/page") << c.url;
    // Put back because the next refused row expects to find this address unchanged.
    local->address = "http://127.0.0.1/page";
  }
  // A path of its own is the extension's page.
  auto own = tabs("create", json::array({{{"url", "page.html"}, {"active", false}}}));
  // The relative "page.html" is resolved before the delegate sees it, so the request already holds
  // the full address.
  EXPECT_EQ(delegate.requests.back().url, "chrome-extension://" + id + "/page.html");
  EXPECT_FALSE(delegate.requests.back().active);
  EXPECT_EQ(own->result["url"], "chrome-extension://" + id + "/page.html");
}

// With "tabs" denied, tab 1 is unreadable, tab 2 is readable through its address and tab 3 is
// private. Of the reports below, the title change of tab 1 and everything about tab 3 must send
// nothing.
TEST_F(TabsApi, EventsCarryOnlyWhatTheExtensionMayRead) {
  context->deny("tabs");
  web->pageTitle = "Still secret";
  registry.didChangeTabProperties(*web, ExtensionTabTitle);
  local->pageTitle = "Changed";
  registry.didChangeTabProperties(*local, ExtensionTabTitle);
  web->pin = true;
  // Two changes in one report: the pin may be told and the address may not, so the event carries
  // {"pinned":true} alone.
  registry.didChangeTabProperties(*web, ExtensionTabPinned | ExtensionTabURL);
  registry.didChangeTabProperties(*hidden, ExtensionTabTitle);
  registry.didActivateTab(*local, web.get());
  registry.didCloseTab(*hidden, false);
  // The new order is put in the window before the moves are reported: toIndex comes from this
  // list, fromIndex from the number passed. For web that is 0 to 1, for local 1 to 0.
  window.list = {local.get(), web.get(), hidden.get()};
  registry.didMoveTab(*web, 0, window);
  registry.didMoveTab(*local, 1, window);

  std::vector<std::string> lines;
  for (const auto& e : events.sent) lines.push_back(e.name + " " + e.args.dump());
  // The last argument of onUpdated is the whole tab; it is copied from the event itself here, and
  // its url and title are checked separately below. Keys are in alphabetical order because json
  // sorts them.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"(tabs.onUpdated [2,{"title":"Changed"},)" + events.sent[0].args[2].dump() + "]",
                       R"(tabs.onUpdated [1,{"pinned":true},)" + events.sent[1].args[2].dump() + "]",
                       R"(tabs.onActivated [{"previousTabId":1,"tabId":2,"windowId":1}])",
                       R"(tabs.onHighlighted [{"tabIds":[2],"windowId":1}])",
                       R"(tabs.onMoved [1,{"fromIndex":0,"toIndex":1,"windowId":1}])",
                       R"(tabs.onMoved [2,{"fromIndex":1,"toIndex":0,"windowId":1}])",
                   }));
  EXPECT_FALSE(events.sent[1].args[2].contains("url"));
  EXPECT_EQ(events.sent[0].args[2]["title"], "Changed");
}

TEST_F(TabsApi, ActionsReachTheTabAndAnswerWithItsNewState) {
  auto updated = tabs("update", json::array({1, {{"pinned", true}, {"active", true}, {"muted", true}}}));
  ASSERT_FALSE(updated->error) << *updated->error;
  // "muted" is accepted without an error but leads to no action on the tab.
  EXPECT_EQ(web->did, (std::vector<std::string>{"pin", "activate"}));
  EXPECT_EQ(updated->result["pinned"], true);
  EXPECT_EQ(updated->result["active"], true);
  // Pinning a pinned tab changes nothing.
  tabs("update", json::array({1, {{"pinned", true}}}));
  EXPECT_EQ(web->did.size(), 2u);

  tabs("setZoom", json::array({2, 5.0}));
  // Zoom is held to an upper limit, so 5.0 reads back as 3.0; a zoom of 0 means back to the normal
  // 1.0.
  EXPECT_EQ(tabs("getZoom", json::array({2}))->result, 3.0);
  tabs("setZoom", json::array({2, 0}));
  EXPECT_EQ(tabs("getZoom", json::array({2}))->result, 1.0);
  tabs("reload", json::array({2}));
  tabs("goBack", json::array({2}));
  tabs("goForward", json::array({2}));
  // A single id works as well as the list used in the first test.
  auto removed = tabs("remove", json::array({2}));
  EXPECT_TRUE(removed->answered);
  EXPECT_FALSE(removed->error);
  EXPECT_EQ(local->did, (std::vector<std::string>{"zoom", "zoom", "reload", "back", "forward", "close"}));

  auto all = ask(windowsApi, test::pageSender(id), "windows", "getAll", json::array({{{"populate", true}}}));
  ASSERT_EQ(all->result.size(), 1u);
  EXPECT_EQ(all->result[0]["id"], 1);
  // The two are tabs 1 and 2: the fake only noted the close of tab 2, and nobody reported it to
  // the registry.
  EXPECT_EQ(all->result[0]["tabs"].size(), 2u) << "the private tab is left out";
  EXPECT_FALSE(all->result[0].contains("left"));
  EXPECT_EQ(*ask(windowsApi, test::pageSender(id), "windows", "get", json::array({7}))->error, "No window with id: 7.");
}

// A tab rebuilt in place (between web pages and extension pages) is one onReplaced with the new id and the
// old one, never a removal and a creation; a tab closed for good is still onRemoved.
TEST_F(TabsApi, ATabRebuiltInPlaceIsReplacedNotRemovedAndCreated) {
  std::unique_ptr<FakeExtensionTab> rebuilt;
  window.add(rebuilt, "http://127.0.0.1/page");
  // Has to be read before the replacement, after which the old tab has no id at all.
  const int before = *registry.idOf(*local);
  // The new tab comes first, the old one second, the same order as the ids in the event.
  registry.didReplaceTab(*rebuilt, *local);
  const auto after = registry.idOf(*rebuilt);
  ASSERT_TRUE(after);
  EXPECT_NE(*after, before);
  EXPECT_EQ(registry.idOf(*local), std::nullopt);
  EXPECT_EQ(registry.tab(*after), rebuilt.get());
  // Closing after the replacement must go out under the new id, which shows that the registry has
  // fully let go of the old one.
  registry.didCloseTab(*rebuilt, false);

  std::vector<std::string> lines;
  for (const auto& e : events.sent) lines.push_back(e.name + " " + e.args.dump());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "tabs.onReplaced [" + std::to_string(*after) + "," + std::to_string(before) + "]",
                       "tabs.onRemoved [" + std::to_string(*after) + R"(,{"isWindowClosing":false,"windowId":1}])",
                   }));
}

}  // namespace
}  // namespace tolva
