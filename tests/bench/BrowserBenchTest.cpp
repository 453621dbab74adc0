/*
 * Runs scripted bench requests against a real Browser with fake pages, and checks when the bench
 * setting may open the bench at all. Requests pass from Bench through BrowserBench to the tabs,
 * panels and preferences, and the tests look at both the JSON reply and the browser's own state.
 * Two tests start a Bench of their own on a socket in a temporary folder. The other two look at
 * the shared bench and at consent, which outlive a single Model, so they end with consent revoked.
 */
#include <gtest/gtest.h>

#include "FakePage.h"
#include "TempDir.h"
#include "bench/Bench.h"
#include "bench/BenchServer.h"
#include "bench/BenchConsent.h"
#include "bench/BenchConsentHooks.h"
#include "bench/BrowserBench.h"
#include "browser/Browser.h"
#include "browser/TabSleep.h"
#include "core/Defaults.h"
#include "core/Preferences.h"
#include "pages/Tab.h"

using nlohmann::json;
using namespace tolva;

namespace {

// Member order matters: members are destroyed in reverse, so host goes before the sleep, browser
// and prefs objects it was given, and the temporary folder goes last.
struct Model {
  test::TempDir dir;
  Defaults store{dir / "defaults.json"};
  BenchConsentHooks hooks;
  Preferences::Environment environment;
  std::unique_ptr<Preferences> prefs;
  std::shared_ptr<test::FakePage::Log> log = std::make_shared<test::FakePage::Log>();
  std::unique_ptr<Browser> browser;
  std::unique_ptr<TabSleep> sleep;
  std::unique_ptr<BrowserBench> host;

  // Passing false for probe makes the model behave as an ordinary run, where a stored bench
  // setting needs consent.
  explicit Model(bool probe = true) {
    environment.probe = probe;
    environment.supportFolder = dir / "support";
    prefs = std::make_unique<Preferences>(store, hooks, environment);
    browser = std::make_unique<Browser>(test::fakePages(log));
    sleep = std::make_unique<TabSleep>(*browser, browser->clock());
    // The surfaces are left empty and TabSleep is the one part supplied, which is enough for the
    // sleep request below.
    host = std::make_unique<BrowserBench>(*browser, *prefs, BrowserBench::Surfaces{},
                                          BrowserBench::Parts{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, sleep.get()});
  }
  // For requests answered before handle returns: got is a local captured by reference and is read
  // straight afterwards.
  json ask(Bench& bench, const json& request) {
    json got;
    bench.handle(request, [&](const json& reply) { got = BenchServer::plain(reply); });
    return got;
  }
};

}  // namespace

TEST(BrowserBench, OpensBenchTabsAtTheEndWithoutSelectingThem) {
  Model m;
  // The user's tab is selected first, so the checks can tell that opening a bench tab leaves the
  // selection where it was.
  auto mine = m.browser->openTab("https://one.test/", Focus::select, Placement::atEnd, nullptr);
  Bench bench;
  ASSERT_TRUE(bench.start(*m.host, m.dir / "s" / "bench.sock"));
  json opened = m.ask(bench, {{"do", "open"}, {"url", "two.test/x"}});
  EXPECT_EQ(opened["url"], "https://two.test/x");
  EXPECT_EQ(opened["bench"], true);
  EXPECT_EQ(opened["active"], false);
  EXPECT_EQ(opened["shy"], false);
  ASSERT_FALSE(m.browser->tabList.tabs().empty());
  EXPECT_TRUE(m.browser->tabList.tabs().back()->bench());
  EXPECT_EQ(m.browser->tabList.activeID(), mine->id());
  EXPECT_EQ(m.log->loads.back(), "https://two.test/x");

  json tabs = m.ask(bench, {{"do", "tabs"}});
  int benchTabs = 0;
  // Each bool counts as 0 or 1, so the sum is the number of bench tabs in the reply.
  for (const auto& record : tabs["tabs"]) benchTabs += record["bench"].get<bool>();
  EXPECT_EQ(benchTabs, 1);
  EXPECT_EQ(m.ask(bench, {{"do", "sleep"}, {"id", opened["id"]}}), json({{"said", "a bench tab"}, {"asleep", false}}));
  // Stopping closes the bench tabs and keeps the user's.
  bench.stop();
  for (const auto& tab : m.browser->tabList.tabs()) EXPECT_FALSE(tab->bench());
  EXPECT_NE(m.browser->tabWithID(mine->id()), nullptr);
}

TEST(BrowserBench, UiSetsThePanelsAndSettingsAndProbeReadsThemBack) {
  Model m;
  Bench bench;
  ASSERT_TRUE(bench.start(*m.host, m.dir / "s" / "bench.sock"));
  // The history value is the number 1, not a boolean. The request still answers ok, but the probe
  // below shows history unchanged at false.
  EXPECT_EQ(m.ask(bench, {{"do", "ui"}, {"settings", true}, {"sidebar", true}, {"hides", true}, {"look", "light"},
                          {"folded", true}, {"peek", true}, {"history", 1}}),
            json({{"ok", true}}));
  EXPECT_TRUE(m.browser->panels.settingsShown());
  EXPECT_TRUE(m.prefs->sidebar.get());
  // The sidebar goes through the preferences, so the new value is also in the defaults store and
  // not just on screen.
  EXPECT_TRUE(m.store.boolValue("sidebar"));
  EXPECT_EQ(m.prefs->look.get(), Look::light);
  json probe = m.ask(bench, {{"do", "probe"}});
  EXPECT_EQ(probe["settings"], true);
  EXPECT_EQ(probe["sideHides"], true);
  EXPECT_EQ(probe["folded"], true);
  EXPECT_EQ(probe["peeking"], true);
  EXPECT_EQ(probe["history"], false);
  EXPECT_EQ(probe["look"], "light");
  EXPECT_FALSE(probe.contains("lights"));  // no main window here
}

TEST(BrowserBench, TheSettingStartsAndStopsTheSharedBench) {
  Model m;
  m.host->begin();
  EXPECT_FALSE(Bench::shared().running());
  // Turning the setting on starts the shared bench at once and records consent; turning it off
  // undoes both and removes the socket file.
  m.prefs->bench.set(true);
  EXPECT_TRUE(Bench::shared().running());
  EXPECT_TRUE(std::filesystem::exists(Bench::shared().socketPath()));
  EXPECT_EQ(m.browser->toast.text(), "Scripts can drive Tolva — see ./bench");
  EXPECT_TRUE(BenchConsent::has());
  m.prefs->bench.set(false);
  EXPECT_FALSE(Bench::shared().running());
  EXPECT_FALSE(std::filesystem::exists(Bench::shared().socketPath()));
  EXPECT_EQ(m.browser->toast.text(), "The bench is closed");
  EXPECT_FALSE(BenchConsent::has());
}

TEST(BrowserBench, AStoredSettingWithoutConsentIsRefusedOutsideATestRun) {
  // Consent is kept outside the Model, so it is cleared first in case something earlier granted
  // it.
  BenchConsent::revoke();
  {
    Model first(false);
    first.store.set("bench", true);
    // Stored settings are read when Preferences is constructed, so it is built again after the
    // value has been written.
    first.prefs = std::make_unique<Preferences>(first.store, first.hooks, first.environment);
    EXPECT_FALSE(first.prefs->bench.get());
    EXPECT_TRUE(first.prefs->benchRefused());
    // A refusal also clears the stored value, not just the one in memory.
    EXPECT_FALSE(first.store.boolValue("bench"));
    // A new BrowserBench is needed because first.host was built with the Preferences object that
    // has just been replaced.
    BrowserBench host(*first.browser, *first.prefs, BrowserBench::Surfaces{});
    host.begin();
    EXPECT_FALSE(Bench::shared().running());
    EXPECT_EQ(first.browser->toast.text(),
              "“Let a script drive Tolva” was turned on outside Settings, and stays off");
  }
  // With consent in place, the same stored value is accepted in the same kind of run.
  BenchConsent::grant();
  Model second(false);
  second.store.set("bench", true);
  second.prefs = std::make_unique<Preferences>(second.store, second.hooks, second.environment);
  EXPECT_TRUE(second.prefs->bench.get());
  BenchConsent::revoke();
}
