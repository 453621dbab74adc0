// The extension calls on tabs by position, search.query, idle and power, through the dispatcher with a
// real engine and a loaded extension: a browser on fake pages, a fake idle monitor and a fake keeper of
// holds, so each answer and refusal is seen without a window or a desktop session.
#include <gtest/gtest.h>


#include <nlohmann/json.hpp>

#include "BrowserCallsFixture.h"
#include "StubAddresses.h"
#include "browser/extension_models/ExtensionTabAdapters.h"
#include "browser/extension_calls/IdleCalls.h"
#include "browser/extension_calls/NamespaceCalls.h"
#include "browser/extension_calls/PowerCalls.h"
#include "browser/extension_calls/SearchCalls.h"
#include "browser/extension_calls/SystemInfoCalls.h"
#include "browser/extension_calls/TabPositionCalls.h"
#include "core/Engine.h"
#include "extensions/engine/ExtensionTabRegistry.h"
#include "pages/Tab.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kTabsHolder = "local-0000000a";  // holds "tabs"
constexpr const char* kHoldsNothing = "local-0000000b";  // holds nothing
// The search text replaces %s after being encoded, so its characters cannot end the query or begin
// another part of the address.
constexpr const char* kEngine = "http://127.0.0.1:8/find?q=%s";

// Answers at once with whatever reading the test has set, and counts the reads so a test can show
// that a call did not need the monitor.
struct FakeIdle : IdleMonitor {
  Reading reading;
  int reads = 0;
  void read(std::function<void(Reading)> done) override {
    ++reads;
    done(reading);
  }
};

// Cookies count up from 1; `refuse` makes the next holds fail as a session without inhibitors does.
struct FakeKeeper : PowerKeeper {
  // Goes up only when a hold succeeds. A refused request uses no number, which the expected
  // cookies in the tests depend on.
  unsigned next = 1;
  bool refuse = false;
  std::map<unsigned, Level> held;
  std::vector<unsigned> released;
  int activity = 0;
  // Zero means that the hold was refused, which is why real cookies start at 1.
  unsigned hold(Level level, const std::string& reason) override {
    EXPECT_EQ(reason, "An extension in Tolva");
    if (refuse) return 0;
    held[next] = level;
    return next++;
  }
  void release(unsigned cookie) override {
    // Erasing returns how many entries went, so releasing a cookie twice or one that was never
    // given fails the test here, whichever test is running.
    EXPECT_TRUE(held.erase(cookie)) << "released " << cookie << " that was not held";
    released.push_back(cookie);
  }
  void reportActivity() override { ++activity; }
};

// The handlers are held by pointer because most of them can be built only once start has made the
// browser and the engine. The plain values, such as ctrl and engineTemplate, are read through
// callbacks at each call, so a test can change them between calls.
struct TabExtras : test::BrowserCallsFixture {
  std::unique_ptr<ExtensionTabAdapters> adapters;
  FakeIdle idle;
  FakeKeeper keeper;
  std::vector<std::string> slept;
  bool ctrl = false;
  std::string engineTemplate = kEngine;
  test::StubAddresses addresses;
  std::unique_ptr<TabPositionCalls> tabs;
  std::unique_ptr<SearchCalls> search;
  std::unique_ptr<IdleCalls> idleCalls;
  std::unique_ptr<PowerCalls> power;
  NamespaceCalls extras;
  std::unique_ptr<SystemInfoCalls> system;
  int machineReads = 0;

  void SetUp() override {
    makeExtension(kTabsHolder, "One", json::array({"tabs"}));
    makeExtension(kHoldsNothing, "Two", json::array());
    // Reads engineTemplate when a search is made, not now, so a test can switch the search engine
    // without building anything again.
    addresses.engine = [this](const std::string& text) { return searchURL(text, engineTemplate); };
    BrowserServices services;
    services.addresses = &addresses;
    start({{kTabsHolder, "One", "1.0", true, false, {}, std::nullopt, std::nullopt},
           {kHoldsNothing, "Two", "1.0", true, false, {}, std::nullopt, std::nullopt}},
          std::move(services));
    // Has to follow start, since it refers to both the browser and the engine's tab registry.
    adapters = std::make_unique<ExtensionTabAdapters>(*browser, engine->tabs());
    adapters->start();
    // Positions are looked up in the tabs the adapters show to extensions. Putting a tab to sleep
    // only notes its id, so a test can see which tab was chosen.
    tabs = std::make_unique<TabPositionCalls>([this] { return adapters->openTabs(); },
                                              [this](Tab& tab) { slept.push_back(tab.id()); });
    search = std::make_unique<SearchCalls>([this] { return ctrl; });
    idleCalls = std::make_unique<IdleCalls>(idle);
    // The unloaded signal of the engine's contexts is how the handler learns that an extension has
    // stopped and its hold must end.
    power = std::make_unique<PowerCalls>(keeper, engine->contexts().unloaded());
    // The four namespaces share one group of the dispatcher, and extras passes each call on by its
    // name. It is given the objects themselves, so they must exist by now.
    extras.add("tabs", *tabs);
    extras.add("search", *search);
    extras.add("idle", *idleCalls);
    extras.add("power", *power);
    dispatcher->plug(BrowserCallDispatcher::Group::tabExtras, &extras);
    system = std::make_unique<SystemInfoCalls>(
        [this] {
          // Counts the reads, and leaves the available memory unset. The memory answer must then
          // give half of 8589934592, which is 4294967296.
          ++machineReads;
          MachineFacts facts;
          facts.processors = 4;
          facts.arch = "aarch64";
          facts.model = "BCM2835";
          facts.memoryBytes = 8589934592.0;
          return facts;
        },
        [] { return std::vector<ScreenFacts>{{"Screen", "HDMI-1", 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}}}; });
    dispatcher->plug(BrowserCallDispatcher::Group::systemInfo, system.get());
  }
  // These two refer to parts of the engine and the browser, so they are dropped while both still
  // exist.
  void unplug() override {
    power.reset();
    adapters.reset();
  }

  void makeExtension(const std::string& id, const std::string& name, const json& permissions) {
    writeManifest(id, json{{"manifest_version", 3}, {"name", name}, {"version", "1.0"}, {"permissions", permissions}});
  }

  json call(const std::string& api, const json& args = json::array(), const std::string& id = kTabsHolder) {
    return callFrom(id, api, args);
  }

  // Three tabs a, b and a blank one, a selected; private tabs never count among the positions.
  std::vector<std::shared_ptr<Tab>> three() {
    auto a = browser->openTab("http://a.test/", Focus::select, Placement::atEnd, nullptr);
    // A private tab among the others, so that a position counted over the whole list would point
    // at the wrong tab in some rows.
    browser->insert(browser->makeTab(Privacy::isPrivate, Purpose::browsing));
    auto b = browser->openTab("http://b.test/", Focus::background, Placement::atEnd, nullptr);
    auto blank = browser->makeTab(Privacy::normal, Purpose::browsing);
    browser->insert(blank);
    browser->tabList.activeID.set(a->id());
    // The private tab is left out, so an index into this list equals the position an extension
    // uses: 0 for a, 1 for b and 2 for the blank one.
    return {a, b, blank};
  }
  std::string names() const {
    std::string out;
    for (const auto& tab : browser->tabList.tabs()) {
      if (tab->isPrivate()) continue;
      const std::string url = tab->address().value_or("blank");
      out += (out.empty() ? "" : " ") + (url == "blank" ? url : url.substr(7, 1));
    }
    return out;
  }
};

}  // namespace

TEST_F(TabExtras, TabsAreDescribedByTheirPositionAmongTheTabsExtensionsSee) {
  auto list = three();
  // The titles are taken from the tabs themselves, so the test does not depend on what a fake page
  // is called.
  const json a = {{"url", "http://a.test/"}, {"title", list[0]->title()}};
  const json blank = {{"url", ""}, {"title", list[2]->title()}};
  // The answer keeps one place for each requested position, with null where there is no such tab.
  // The extension can thus match answers to requests by index. Text, fractions and null are no
  // positions, and an argument that is no list gives an empty answer.
  struct Case {
    json args;
    json reply;
    const char* id;
  } cases[] = {
      {json::array({json::array({0, 99, -1})}), value(json::array({a, nullptr, nullptr})), kTabsHolder},
      {json::array({json::array({2, 0})}), value(json::array({blank, a})), kTabsHolder},
      {json::array({json::array({"0", 1.5, nullptr})}), value(json::array({nullptr, nullptr, nullptr})), kTabsHolder},
      {json::array({"not a list"}), value(json::array()), kTabsHolder},
      {json::array(), value(json::array()), kTabsHolder},
      // Only with the engine's own "tabs" permission.
      {json::array({json::array({0})}), refusal("The extension never asked for \u201ctabs\u201d"), kHoldsNothing},
  };
  for (const auto& c : cases) EXPECT_EQ(call("tabs.describe", c.args, c.id), c.reply) << c.args.dump() << " " << c.id;
}

TEST_F(TabExtras, TabsMoveSleepAndAreSelectedByPositionAndABadPositionIsRefused) {
  const auto original = three();
  // The full list, with the private tab in it, kept so that each row can start from the same
  // order.
  const auto order = browser->tabList.tabs();
  const std::string noTab = TabPositionCalls::noTab;
  // The first argument must be a whole number that names a tab, so "1", 1.0 and -1 are refused and
  // change nothing. The target of a move is treated more loosely: 7 is past the end and "0" is no
  // number, and both mean the last place.
  struct Case {
    const char* api;
    json args;
    json reply;
    const char* names;  // the order afterwards
    int active;         // position of the selected tab afterwards
    int slept;          // position of the tab put to sleep; -1 for none
  } cases[] = {
      {"tabs.move", {0}, value(nullptr), "b blank a", 0, -1},  // only a first argument: to the last place
      {"tabs.move", {2, 0}, value(nullptr), "blank a b", 0, -1},
      {"tabs.move", {0, 7}, value(nullptr), "b blank a", 0, -1},
      {"tabs.move", {1, "0"}, value(nullptr), "a blank b", 0, -1},
      {"tabs.move", {3, 0}, refusal(noTab), "a b blank", 0, -1},
      {"tabs.move", {-1, 0}, refusal(noTab), "a b blank", 0, -1},
      {"tabs.move", json::array(), refusal(noTab), "a b blank", 0, -1},
      {"tabs.discard", {0}, value(nullptr), "a b blank", 0, -1},  // the selected tab stays awake
      {"tabs.discard", {1, nullptr}, value(nullptr), "a b blank", 0, 1},
      {"tabs.discard", {"1"}, refusal(noTab), "a b blank", 0, -1},
      {"tabs.activate", {2}, value(nullptr), "a b blank", 2, -1},
      {"tabs.activate", {1.0}, refusal(noTab), "a b blank", 0, -1},
      {"tabs.activate", {json::object()}, refusal(noTab), "a b blank", 0, -1},
  };
  for (const auto& c : cases) {
    // Undoes what the row before did. Without this the expected orders, which all start from a, b,
    // blank, would depend on the order of the rows.
    browser->tabList.tabs.set(order);
    browser->tabList.activeID.set(original[0]->id());
    slept.clear();
    EXPECT_EQ(call(c.api, c.args), c.reply) << c.api << c.args.dump();
    EXPECT_EQ(names(), c.names) << c.api << c.args.dump();
    // Both numbers in the row index the tabs as they were before the call. After a has moved to
    // the end, 0 still means a, so a move is expected to keep the same tab selected.
    EXPECT_EQ(browser->tabList.activeID(), original[c.active]->id()) << c.api << c.args.dump();
    EXPECT_EQ(slept, c.slept < 0 ? std::vector<std::string>{} : std::vector<std::string>{original[c.slept]->id()})
        << c.api << c.args.dump();
  }
}

TEST_F(TabExtras, ASearchAlwaysGoesToThePersonsSearchEngineWhateverTheText) {
  const std::string find = "http://127.0.0.1:8/find?q=";
  // An explicit NEW_TAB or NEW_WINDOW gives a new tab, and so does holding Ctrl when no
  // disposition is given. Case matters, so "new_tab" counts as the current tab. Text that is
  // blank, missing or not a string loads nothing, yet the call still answers null.
  struct Case {
    json options;
    bool ctrl;
    std::string loaded;  // what the current tab or a new tab loads; empty: nothing
    bool newTab;
  } cases[] = {
      {{{"text", "cats"}}, false, find + "cats", false},
      {{{"text", "cats"}, {"disposition", "CURRENT_TAB"}}, false, find + "cats", false},
      {{{"text", "cats"}}, true, find + "cats", true},
      {{{"text", "two words"}, {"disposition", "NEW_TAB"}}, false, find + "two%20words", true},
      {{{"text", "cats"}, {"disposition", "NEW_WINDOW"}}, false, find + "cats", true},
      {{{"text", "cats"}, {"disposition", "new_tab"}}, false, find + "cats", false},
      // Texts that read as addresses are searched for, never opened.
      {{{"text", "javascript:alert(document.cookie)"}}, false, find + "javascript%3Aalert%28document.cookie%29", false},
      {{{"text", "file:///etc/passwd"}, {"disposition", "NEW_TAB"}}, false, find + "file%3A%2F%2F%2Fetc%2Fpasswd", true},
      {{{"text", "data:text/html,<script>x()</script>"}}, false,
       find + "data%3Atext%2Fhtml%2C%3Cscript%3Ex%28%29%3C%2Fscript%3E", false},
      {{{"text", "http://127.0.0.1:9/page"}}, false, find + "http%3A%2F%2F127.0.0.1%3A9%2Fpage", false},
      {{{"text", "a&b=c#d"}}, false, find + "a%26b%3Dc%23d", false},
      {{{"text", "   "}}, false, "", false},
      {{{"text", 5}}, false, "", false},
      {{{"disposition", "NEW_TAB"}}, false, "", false},
      {json("cats"), false, "", false},
      {nullptr, false, "", false},
  };
  for (const auto& c : cases) {
    // Starts each row with a single known tab, so that the number of tabs afterwards tells whether
    // one was opened.
    browser->tabList.tabs.set({});
    auto current = browser->openTab("http://start.test/", Focus::select, Placement::atEnd, nullptr);
    ctrl = c.ctrl;
    EXPECT_EQ(call("search.query", json::array({c.options})), value(nullptr)) << c.options.dump();
    const auto& list = browser->tabList.tabs();
    // Stops the test on a wrong count, because the next line takes the last tab of the list as the
    // new one.
    ASSERT_EQ(list.size(), c.newTab ? 2u : 1u) << c.options.dump();
    const auto& shown = c.newTab ? list.back() : current;
    // Holds for both outcomes: a new tab with results is selected at once, and otherwise the
    // current tab stays selected.
    EXPECT_EQ(browser->tabList.activeID(), shown->id()) << c.options.dump();
    EXPECT_EQ(shown->address().value_or(""), c.loaded.empty() ? "http://start.test/" : c.loaded) << c.options.dump();
  }
}

TEST_F(TabExtras, ASearchEngineThatGivesNoWebAddressOpensNothing) {
  browser->openTab("http://start.test/", Focus::select, Placement::atEnd, nullptr);
  for (const char* made : {"javascript:alert('%s')", "file:///tmp/%s", "data:text/plain,%s"}) {
    // The address is judged after the text has been put in, so the scheme of the template decides.
    // None of these three gives a web address.
    engineTemplate = made;
    EXPECT_EQ(call("search.query", json::array({{{"text", "cats"}, {"disposition", "NEW_TAB"}}})), value(nullptr)) << made;
    EXPECT_EQ(call("search.query", json::array({{{"text", "cats"}}})), value(nullptr)) << made;
    // Checked after both calls: the first would have added a tab and the second would have changed
    // the page of this one.
    ASSERT_EQ(browser->tabList.tabs().size(), 1u) << made;
    EXPECT_EQ(browser->tabList.tabs()[0]->address(), "http://start.test/") << made;
  }
}

TEST_F(TabExtras, TheIdleStateFollowsTheSessionAndIsUnknownWhereItTellsNothing) {
  using Reading = IdleMonitor::Reading;
  // A reading holds whether the session is locked and for how many seconds it has been idle, and
  // either may be unknown. A lock wins whatever the idle time. Otherwise the time is compared with
  // the interval, and reaching it is enough: 60.0 against 60 is idle, 59.0 is active. Without a
  // time the state is unknown.
  struct Case {
    Reading reading;
    json args;
    json state;
  } cases[] = {
      {{false, 60.0}, {60}, "idle"},
      {{false, 59.0}, {60}, "active"},
      {{std::nullopt, 59.5}, json::array(), "active"},
      {{std::nullopt, 60.0}, {"ten"}, "idle"},  // a detection interval that is no number counts as 60
      {{false, 15.0}, {15}, "idle"},
      {{false, 3600.0}, {7200}, "active"},
      {{true, 0.0}, {60}, "locked"},
      {{true, std::nullopt}, {600}, "locked"},
      {{false, std::nullopt}, {60}, "unknown"},
      {{std::nullopt, std::nullopt}, json::array(), "unknown"},
  };
  for (const auto& c : cases) {
    idle.reading = c.reading;
    EXPECT_EQ(call("idle.queryState", c.args), value(c.state)) << c.args.dump();
  }
  // Kept so that the next check can show that the auto-lock delay is a fixed 0, given without
  // asking the monitor.
  const int reads = idle.reads;
  EXPECT_EQ(call("idle.getAutoLockDelay"), value(0));
  EXPECT_EQ(idle.reads, reads);
  EXPECT_EQ(call("idle.setDetectionInterval", {30}), refusal("idle.setDetectionInterval isn't available in Tolva"));
}

TEST_F(TabExtras, EachExtensionKeepsAtMostOneHoldUntilItReleasesItOrStops) {
  using Level = PowerKeeper::Level;
  const json none = value(nullptr);
  // Nothing to release yet.
  EXPECT_EQ(call("power.releaseKeepAwake"), none);
  EXPECT_TRUE(keeper.released.empty());

  // A second request replaces the first: one hold, the first given back.
  EXPECT_EQ(call("power.requestKeepAwake", {"system"}), none);
  EXPECT_EQ(call("power.requestKeepAwake", {"display"}), none);
  // The first request got cookie 1 and the second got 2. Both the keeper's list and the handler's
  // own count must show one hold, or the two have drifted apart.
  EXPECT_EQ(keeper.held, (std::map<unsigned, Level>{{2, Level::display}}));
  EXPECT_EQ(keeper.released, std::vector<unsigned>{1});
  EXPECT_EQ(power->holds(), 1u);

  // Another extension holds its own; anything but "display" keeps the system awake.
  EXPECT_EQ(call("power.requestKeepAwake", {5}, kHoldsNothing), none);
  EXPECT_EQ(keeper.held, (std::map<unsigned, Level>{{2, Level::display}, {3, Level::system}}));

  // A refused request leaves the extension holding nothing, and nothing is given back twice later.
  keeper.refuse = true;
  EXPECT_EQ(call("power.requestKeepAwake", {"display"}), none);
  // The old hold, cookie 2, is given back even though the new one was refused, so a failed
  // replacement does not leave the earlier level in force.
  EXPECT_EQ(keeper.released, (std::vector<unsigned>{1, 2}));
  EXPECT_EQ(call("power.releaseKeepAwake"), none);
  EXPECT_EQ(keeper.released, (std::vector<unsigned>{1, 2}));
  keeper.refuse = false;

  // A request without a level is accepted too. It gets cookie 4, since 3 went to the other
  // extension and the refused request used none.
  EXPECT_EQ(call("power.requestKeepAwake", json::array()), none);
  EXPECT_EQ(call("power.releaseKeepAwake"), none);
  EXPECT_EQ(keeper.released, (std::vector<unsigned>{1, 2, 4}));
  // The other extension's hold has outlasted all of this, so releasing touches just the caller's
  // own.
  EXPECT_EQ(keeper.held, (std::map<unsigned, Level>{{3, Level::system}}));

  EXPECT_EQ(call("power.reportActivity"), none);
  EXPECT_EQ(call("power.reportActivity"), none);
  EXPECT_EQ(keeper.activity, 2);
}

TEST_F(TabExtras, AHoldEndsWhenItsExtensionIsSwitchedOffReloadedOrRemoved) {
  const json none = value(nullptr);
  EXPECT_EQ(call("power.requestKeepAwake", {"display"}), none);
  EXPECT_EQ(call("power.requestKeepAwake", {"system"}, kHoldsNothing), none);
  ASSERT_EQ(keeper.held.size(), 2u);

  // The extension makes no release call here. Stopping it must be enough, and the other
  // extension's hold must remain.
  manager->setEnabled(kTabsHolder, false);
  EXPECT_EQ(keeper.released, std::vector<unsigned>{1});
  EXPECT_EQ(power->holds(), 1u);

  manager->setEnabled(kTabsHolder, true);
  // A new request is made because switching off ended the old hold. It gets cookie 3, after 1 and
  // 2 from the start of the test.
  EXPECT_EQ(call("power.requestKeepAwake", {"display"}), none);
  manager->unload(kTabsHolder);
  manager->load(kTabsHolder);
  EXPECT_EQ(keeper.released, (std::vector<unsigned>{1, 3}));

  manager->remove(kHoldsNothing);
  // The cookies are listed in the order they were released, so 2, taken early by the other
  // extension, comes last.
  EXPECT_EQ(keeper.released, (std::vector<unsigned>{1, 3, 2}));
  EXPECT_TRUE(keeper.held.empty());
  EXPECT_EQ(power->holds(), 0u);
}

TEST_F(TabExtras, SystemInformationIsAnsweredToEveryExtensionAndReadAtEachCall) {
  struct Case {
    const char* api;
    json reply;
  } cases[] = {
      {"system.cpu.getInfo", value({{"numOfProcessors", 4}, {"archName", "aarch64"}, {"modelName", "BCM2835"},
                                    {"features", json::array()}, {"processors", json::array()},
                                    {"temperatures", json::array()}})},
      {"system.memory.getInfo", value({{"capacity", 8589934592.0}, {"availableCapacity", 4294967296.0}})},
      {"system.storage.getInfo", value(json::array())},
      {"system.display.getInfo", value(SystemInfoCalls::displayInfo(
                                     {{"Screen", "HDMI-1", 1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}}}))},
      {"system.storage.ejectDevice", refusal("system.storage.ejectDevice isn't available in Tolva")},
      {"system.network.getNetworkInterfaces", refusal("system.network.getNetworkInterfaces isn't available in Tolva")},
  };
  for (const char* id : {kTabsHolder, kHoldsNothing})
    for (const auto& c : cases) EXPECT_EQ(call(c.api, json::array(), id), c.reply) << c.api << " from " << id;
  // Two extensions each ask for the processor and the memory, which makes 4 reads. Storage,
  // screens and the refused calls do not read the machine, and nothing is kept from one call to
  // the next.
  EXPECT_EQ(machineReads, 4);
  EXPECT_EQ(call("system.display.getInfo")["value"][0]["workArea"]["height"], 1040.0);
}

}  // namespace tolva
