#include <gtest/gtest.h>

#include <filesystem>

#include "FakePage.h"
#include "FreshBrowser.h"
#include "OwnSettings.h"
#include "browser/Browser.h"
#include "browser/PageStarts.h"
#include "browser/TabSleep.h"
#include "core/ManualClock.h"
#include "core/Session.h"
#include "core/Space.h"
#include "pages/ProcessDepartures.h"
#include "pages/Tab.h"

using namespace tolva;
using Ids = std::vector<std::string>;

namespace page_starts_test {

struct Case {
  const char* name;
  std::vector<PageStarts::Waiting> waiting;
  std::size_t most;
  Ids putOff;
  std::optional<std::string> next;
};

class PageStartsOrder : public ::testing::TestWithParam<Case> {};

// Out of sight, the least recently used beyond the few give up their start; the tab on screen goes first
// and never gives up, then the most recently used.
TEST_P(PageStartsOrder, PutsOffTheOldestUnseenAndStartsTheShownFirst) {
  const Case& c = GetParam();
  EXPECT_EQ(PageStarts::overflow(c.waiting, c.most), c.putOff);
  EXPECT_EQ(PageStarts::next(c.waiting), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageStartsOrder,
    ::testing::Values(Case{"none", {}, 2, {}, std::nullopt},
                      Case{"within", {{"a", 1}, {"b", 2}}, 2, {}, "b"},
                      Case{"oldest_go", {{"c", 30}, {"a", 10}, {"b", 20}, {"d", 40}}, 2, {"a", "b"}, "d"},
                      Case{"shown_first", {{"a", 10, true}, {"b", 20}, {"c", 30}}, 1, {"b"}, "a"},
                      Case{"shown_stays", {{"a", 10, true}}, 0, {}, "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts hold while keys come closer together than a person's pause.
TEST(PageStartsQuiet, StartsHoldUntilTheKeysPause) {
  EXPECT_DOUBLE_EQ(PageStarts::holdFor(0), PageStarts::quiet);
  EXPECT_DOUBLE_EQ(PageStarts::holdFor(PageStarts::quiet / 3), PageStarts::quiet * 2 / 3);
  EXPECT_EQ(PageStarts::holdFor(PageStarts::quiet), 0);
  EXPECT_EQ(PageStarts::holdFor(60), 0);
}

// A browser on fake pages whose pages queue their starts; one blank tab, current.
struct World : test::OwnSettings {
  Browser browser{test::fakePages(log), BrowserServices{}, clock};
  PageStarts starts{browser, clock};
  World() {
    test::beginAfresh(browser, *this);
    browser.useStarter(&starts);
  }
};

// While keys come, nothing starts; once they pause, the tab on screen starts first, then the most
// recently opened out of sight, one a turn; beyond the few that may load out of sight, the oldest sleep.
TEST(PageStartsLive, KeysHoldTheStartsAndTheShownTabGoesFirst) {
  World w;
  w.starts.keySeen();
  w.browser.tabList.tabs()[0]->go("https://shown.example/");
  std::vector<std::shared_ptr<Tab>> unseen;
  const std::size_t opened = TabSleep::mostLoadingUnseen + 2;
  for (std::size_t i = 0; i < opened; ++i) {
    w.clock.advance(0.01);
    w.starts.keySeen();
    unseen.push_back(w.browser.openTab("https://" + std::to_string(i) + ".example/", Focus::background,
                                       Placement::atEnd, nullptr));
  }
  w.clock.advance(0);
  EXPECT_TRUE(w.log->loads.empty());
  EXPECT_EQ(w.log->built, 0);
  // The oldest out of sight gave up their turn at once.
  EXPECT_TRUE(unseen[0]->isAsleep());
  EXPECT_TRUE(unseen[1]->isAsleep());
  EXPECT_EQ(unseen[2]->waiting(), "https://2.example/");

  w.clock.advance(PageStarts::quiet / 2);
  EXPECT_TRUE(w.log->loads.empty());
  w.clock.advance(PageStarts::quiet);
  std::vector<std::string> expected{"https://shown.example/"};
  for (std::size_t i = opened; i-- > 2;) expected.push_back("https://" + std::to_string(i) + ".example/");
  EXPECT_EQ(w.log->loads, expected);
  for (const auto& tab : unseen) EXPECT_FALSE(tab->waiting());
}

// Return ends the typing: the address it sent starts at once, without waiting for a pause that will not
// come; a key after it holds the starts again.
TEST(PageStartsLive, ReturnLetsTheAddressItSentStartAtOnce) {
  World w;
  w.starts.keySeen();
  w.clock.advance(0.01);
  w.starts.keySeen(true);
  w.browser.tabList.tabs()[0]->go("https://sent.example/");
  w.clock.advance(0);
  EXPECT_EQ(w.log->loads, std::vector<std::string>{"https://sent.example/"});

  w.starts.keySeen();
  w.browser.openTab("https://next.example/", Focus::background, Placement::atEnd, nullptr);
  w.clock.advance(0);
  EXPECT_EQ(w.log->loads.size(), 1u);
  w.clock.advance(PageStarts::quiet);
  EXPECT_EQ(w.log->loads, (std::vector<std::string>{"https://sent.example/", "https://next.example/"}));
}

// A tab shown in a window of its own, outside the list (a link opened in a little window), starts as the
// tab on screen does, ahead of those out of sight; one no window shows any more is never started.
TEST(PageStartsLive, ATabShownOutsideTheListStarts) {
  World w;
  auto behind = w.browser.openTab("https://behind.example/", Focus::background, Placement::atEnd, nullptr);
  auto little = w.browser.makeTab(Privacy::normal, Purpose::browsing);
  w.browser.watch(*little);
  w.browser.showOutside(little);
  little->go("https://little.example/");
  auto gone = w.browser.makeTab(Privacy::normal, Purpose::browsing);
  w.browser.watch(*gone);
  w.browser.showOutside(gone);
  gone->go("https://gone.example/");
  gone->dispose();
  gone.reset();
  w.clock.advance(PageStarts::quiet);
  w.clock.advance(PageStarts::quiet);
  EXPECT_EQ(w.log->loads, (std::vector<std::string>{"https://little.example/", "https://behind.example/"}));
  EXPECT_FALSE(little->waiting());
}

// Without room for another process the tab on screen holds its start, in its place, until a leaving process
// ends; then it starts at once.
TEST(PageStartsLive, AStartWaitsForRoomUntilALeavingProcessEnds) {
  World w;
  bool room = false;
  w.starts.roomFor = [&](const Tab&) { return room; };
  auto& tab = *w.browser.tabList.tabs()[0];
  tab.go("https://shown.example/");
  w.clock.advance(1);
  EXPECT_TRUE(w.log->loads.empty());
  EXPECT_EQ(tab.waiting(), "https://shown.example/");
  room = true;
  ProcessDepartures::ended().emit();
  w.clock.advance(0);
  EXPECT_EQ(w.log->loads, std::vector<std::string>{"https://shown.example/"});
  EXPECT_FALSE(tab.waiting());
}

}  // namespace page_starts_test
