/*
 * Tests Tab, the state behind one browser tab, with fake pages and a clock moved by hand, so no
 * engine runs. A tab moves between blank, asleep on an address, waiting for its turn to start, and
 * awake with a page; the tests push it along with go(), sleep(), wake(), start() and putOff(),
 * then compare its published fields with the counts in the FakePage log. Listeners, icons, the
 * extension crossing and the start queue are replaced by recorders. The last cases cover pin
 * labels, the stores of private tabs and the grouping of load errors.
 */
#include <gtest/gtest.h>

#include "FakePage.h"
#include "core/ManualClock.h"
#include "core/Space.h"
#include "pages/ElementPickerListener.h"
#include "pages/ExtensionCrossing.h"
#include "pages/LoadFailure.h"
#include "pages/PageStarter.h"
#include "pages/Tab.h"
#include "pages/TabIcons.h"
#include "pages/TabOpenRequests.h"
#include "pages/TabViewListener.h"

using namespace tolva;
using test::FakePage;

namespace {

// The log is shared with the fake pages, so what happened to a page can still be read after the
// page is destroyed.
struct TabFixture : ::testing::Test {
  ManualClock clock;
  std::shared_ptr<FakePage::Log> log = std::make_shared<FakePage::Log>();
  // The page maker is replaced before the tab is handed out, so no test can build a real page by
  // accident.
  std::unique_ptr<Tab> make(bool isPrivate = false) {
    auto tab = std::make_unique<Tab>(isPrivate ? Privacy::isPrivate : Privacy::normal, Purpose::browsing, nullptr, clock);
    tab->setPageMaker(test::fakePages(log));
    return tab;
  }
};

// Stands in for every owner that listens to a tab; keeps the scroll deltas.
struct RecordingListener : TabViewListener, TabOpenRequests, ElementPickerListener {
  std::vector<double> deltas;
  void zoomChanged(Tab&, double) override {}
  void scrolled(Tab&, double, double delta) override { deltas.push_back(delta); }
  std::optional<std::string> searchEngineName() const override { return std::nullopt; }
  void search(Tab&, const std::string&) override {}
  void openInBackground(Tab&, const std::string&) override {}
  void picked(Tab&, const std::string&, const std::string&, const std::string&) override {}
  void pickEnded(Tab&) override {}
  void pickFailed(Tab&, const std::string&) override {}
};

}  // namespace

TEST_F(TabFixture, NewTabIsBlankAwakeAndLabelledNewTab) {
  auto tab = make();
  EXPECT_TRUE(tab->isBlank());
  EXPECT_FALSE(tab->isAsleep());
  EXPECT_FALSE(tab->needsLoad());
  EXPECT_EQ(tab->shownTitle(), "New Tab");
  EXPECT_EQ(tab->id().size(), 36u);
  EXPECT_TRUE(Space::isUUID(tab->id()));
  EXPECT_EQ(tab->id().find_first_of("abcdef"), std::string::npos);  // upper-case canonical form
  EXPECT_DOUBLE_EQ(tab->touched, clock.wallNow());
  // A new tab has no page yet; one is built only when it is needed.
  EXPECT_EQ(log->built, 0);
}

TEST_F(TabFixture, LabelsFollowNameThenPopupHostThenTitleThenAddress) {
  struct Case {
    bool popup;
    std::optional<std::string> address, name;
    std::string title, expected;
  } cases[] = {
      {true, "https://www.kite.test/a", std::nullopt, "Kite page", "kite.test"},
      {true, "https://www.kite.test/a", "Mine", "Kite page", "Mine"},
      {true, "about:blank", std::nullopt, "Plain", "Plain"},
      {false, "https://www.kite.test/a", std::nullopt, "Kite page", "Kite page"},
      {false, "https://www.kite.test/a/b?q=1", std::nullopt, "", "kite.test/a/b"},
      {false, "https://www.kite.test/a", "", "Kite page", "Kite page"},
  };
  for (const auto& c : cases) {
    auto tab = make();
    tab->popup = c.popup;
    tab->address.set(c.address);
    tab->title.set(c.title);
    tab->name.set(c.name);
    EXPECT_EQ(tab->shownTitle(), c.expected) << c.address.value_or("") << " " << c.title;
  }
}

TEST_F(TabFixture, PresetTabIsAsleepAndBuildsNoPage) {
  auto tab = make();
  // Gives the tab an address, title and name without loading anything, as for a tab that is known
  // but not yet opened.
  tab->preset("https://a.test/", "A", std::string("Named"));
  EXPECT_TRUE(tab->isAsleep());
  EXPECT_TRUE(tab->needsLoad());
  EXPECT_EQ(tab->shownTitle(), "Named");
  EXPECT_EQ(log->built, 0);

  EXPECT_TRUE(tab->wake());
  EXPECT_FALSE(tab->isAsleep());
  EXPECT_EQ(log->built, 1);
  EXPECT_EQ(log->loads, (std::vector<std::string>{"https://a.test/"}));
  // Already awake, so there is nothing to do and no second load.
  EXPECT_FALSE(tab->wake());
}

TEST_F(TabFixture, SleepKeepsHistoryAndWakeRestoresItUnderACover) {
  auto tab = make();
  tab->go("https://a.test/");
  // built() returns the existing page or null and never builds one. The bytes stand for the page's
  // history, which sleep() has to collect before it drops the page.
  static_cast<FakePage*>(tab->built())->state_ = {1, 2, 3};
  tab->sleep({9});
  EXPECT_TRUE(tab->isAsleep());
  EXPECT_EQ(tab->built(), nullptr);
  EXPECT_EQ(log->destroyed, 1);

  EXPECT_TRUE(tab->wake());
  EXPECT_EQ(log->restores, 1);
  // The one load is the go() at the start.
  EXPECT_EQ(log->loads.size(), 1u);  // restored, not loaded again
  EXPECT_TRUE(tab->covered());
  // Time alone lifts the cover here, so a restored page that reports nothing does not stay hidden.
  clock.advance(4.0);
  EXPECT_FALSE(tab->covered());
}

TEST_F(TabFixture, ReadingPositionIsCutToHundredths) {
  // Cut, not rounded: 1999/2000 is 0.9995 and gives 0.99. 29, 57 and 58 of 100 are there because
  // 0.29 * 100 is slightly under 29 in floating point, and a bare floor would give 0.28. A max of
  // 0 gives 0, and results stay between 0 and 1.
  struct Case {
    double y, max, expected;
  } cases[] = {
      {500, 1000, 0.5}, {1999, 2000, 0.99}, {29, 100, 0.29}, {57, 100, 0.57}, {58, 100, 0.58},
      {0, 0, 0},        {10, 0, 0},          {-10, 100, 0},   {3000, 1000, 1},  {1, 3, 0.33},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Tab::readingFraction(c.y, c.max), c.expected) << c.y << "/" << c.max;
}

TEST_F(TabFixture, ScrollReportsRepublishOnlyWhenTheHundredthChanges) {
  auto tab = make();
  int published = 0;
  tab->reading.changed.connect([&](double) { ++published; });
  RecordingListener listener;
  tab->useViewListener(&listener);
  // 500 gives 0.50 and is published, 502 is still 0.50 and is not, and 520 gives 0.52 and is. The
  // listener hears about all three, with the distance from the position before: 500, 2 and 18.
  tab->scrolled(500, 1000);
  tab->scrolled(502, 1000);
  tab->scrolled(520, 1000);
  EXPECT_EQ(published, 2);
  EXPECT_DOUBLE_EQ(tab->reading(), 0.52);
  EXPECT_EQ(listener.deltas, (std::vector<double>{500, 2, 18}));
}

TEST_F(TabFixture, AboutBlankPageNeedsLoadOnlyWhenAwake) {
  auto tab = make();
  tab->go("https://a.test/");
  static_cast<FakePage*>(tab->built())->setUrlQuietly("about:blank");
  EXPECT_TRUE(tab->needsLoad());
  // The same blank page no longer asks for a load once an address is pending.
  tab->pending = "https://a.test/";
  EXPECT_FALSE(tab->needsLoad());
}

namespace {

// Remembers which icons were looked up.
struct AskedIcons : TabIcons {
  // Mutable because icon() is const in the interface, yet has to note the call.
  mutable std::vector<std::string> asked;
  Tab::Icon icon(const std::string& key) const override {
    asked.push_back(key);
    return {};
  }
  bool dark() const override { return false; }
};

}  // namespace

TEST_F(TabFixture, ThePageAddressFollowsTheEngineButAboutBlankAndLooksIconsUpOnANewHost) {
  // Declared before the tab, which is given a bare pointer to it, so the icons outlive the tab.
  AskedIcons icons;
  auto tab = make();
  tab->useIcons(&icons);
  tab->go("https://a.test/one");
  EXPECT_EQ(icons.asked, (std::vector<std::string>{"a.test"}));
  // about:blank and an empty address leave the last real address in place. An icon is looked up
  // only when the host changes: /two on a.test asks nothing new, b.test asks once, and /three on
  // b.test asks nothing.
  struct Step {
    std::string pageUrl, address;
    std::vector<std::string> asked;
  } steps[] = {
      {"https://a.test/two", "https://a.test/two", {"a.test"}},
      {"about:blank", "https://a.test/two", {"a.test"}},
      {"https://b.test/", "https://b.test/", {"a.test", "b.test"}},
      {"", "https://b.test/", {"a.test", "b.test"}},
      {"https://b.test/three", "https://b.test/three", {"a.test", "b.test"}},
  };
  for (const auto& s : steps) {
    auto* page = static_cast<FakePage*>(tab->built());
    page->setUrlQuietly(s.pageUrl);
    // setUrlQuietly() changes the address without a signal, so the test sends the signal itself.
    page->urlChanged.emit();
    EXPECT_EQ(tab->address(), s.address) << s.pageUrl;
    EXPECT_EQ(icons.asked, s.asked) << s.pageUrl;
  }
}

TEST_F(TabFixture, DisposeDropsTheViewAndPickerListenersAndTearsThePageDown) {
  auto tab = make();
  tab->go("https://a.test/");
  RecordingListener listener;
  tab->useViewListener(&listener);
  tab->useElementPicker(&listener);
  tab->useOpenRequests(&listener);
  tab->dispose();
  EXPECT_FALSE(tab->viewListener() || tab->elementPicker());
  // Unlike the other two listeners, the one for open requests stays set after dispose().
  EXPECT_EQ(tab->openRequests(), &listener);
  // A late scroll report must not reach a listener that has been dropped.
  tab->scrolled(10, 100);
  EXPECT_TRUE(listener.deltas.empty());
  EXPECT_EQ(tab->built(), nullptr);
  EXPECT_EQ(log->destroyed, 1);
}

TEST_F(TabFixture, UnloadKeepsTheAddressAsPending) {
  auto tab = make();
  tab->go("https://a.test/");
  tab->scrolled(50, 100);
  // Unlike sleep(), this keeps neither history nor reading position, only the address to load
  // again.
  tab->unload();
  EXPECT_EQ(tab->pending, std::optional<std::string>("https://a.test/"));
  EXPECT_EQ(tab->built(), nullptr);
  EXPECT_DOUBLE_EQ(tab->reading(), 0);
  EXPECT_TRUE(tab->memory.empty());
}

TEST_F(TabFixture, PageReportsReachThePublishedState) {
  auto tab = make();
  std::vector<std::optional<std::string>> addresses;
  tab->address.changed.connect([&](const auto& a) { addresses.push_back(a); });
  tab->go("https://a.test/");
  static_cast<FakePage*>(tab->built())->setTitle("Hello");
  EXPECT_EQ(tab->title(), "Hello");
  // How often the address is published on the way is left open; only the final value is fixed.
  EXPECT_GE(addresses.size(), 1u);
  EXPECT_EQ(addresses.back(), std::optional<std::string>("https://a.test/"));
}

namespace {

// Owns "chrome-extension" URLs by their four-letter host and remembers what it was handed.
struct RecordedCrossing : ExtensionCrossing {
  std::string crossedTo;
  std::optional<std::string> extensionOf(const std::string& url) const override {
    // rfind with position 0 tests for a prefix. The prefix is 19 characters long, so the next four
    // are the host, "abcd" in the test below.
    if (url.rfind("chrome-extension://", 0) == 0) return url.substr(19, 4);
    return std::nullopt;
  }
  void cross(Tab&, const std::string& url) override { crossedTo = url; }
};

}  // namespace

TEST_F(TabFixture, CrossingToAnExtensionPageIsHandedBack) {
  auto tab = make();
  tab->go("https://a.test/");
  RecordedCrossing crossing;
  tab->useCrossing(&crossing);
  // The tab sits on a web page and the target belongs to an extension, so go() hands the address
  // over and leaves its own unchanged. The later go() from one web page to another crosses nothing
  // and proceeds as usual.
  tab->go("chrome-extension://abcd/page.html");
  EXPECT_EQ(crossing.crossedTo, "chrome-extension://abcd/page.html");
  EXPECT_EQ(tab->address(), std::optional<std::string>("https://a.test/"));
  tab->go("https://b.test/");
  EXPECT_EQ(tab->address(), std::optional<std::string>("https://b.test/"));
}

namespace tab_test {

// Keeps who asked to start, in order.
struct RecordingStarter : PageStarter {
  std::vector<std::string> asked;
  std::vector<std::string> forgotten;
  void ask(Tab& tab) override { asked.push_back(tab.id()); }
  void forget(const Tab& tab) override { forgotten.push_back(tab.id()); }
};

}  // namespace tab_test

// A page that needs a process of its own waits its turn holding none, asks once however often it is
// sent, and loads the last address it was sent when its turn comes.
TEST_F(TabFixture, APageWaitsItsTurnToStartAndLoadsTheLastAddress) {
  tab_test::RecordingStarter starter;
  auto tab = make();
  tab->useStarter(&starter);
  tab->go("https://a.example/");
  // The window shows the page it will be: built, yet sent nowhere.
  ASSERT_NE(tab->page(), nullptr);
  // Replaces the address being waited for without asking for a second turn.
  tab->go("https://b.example/");
  EXPECT_TRUE(log->loads.empty());
  EXPECT_EQ(tab->waiting(), "https://b.example/");
  // A waiting tab counts as loading, so the user sees that something is under way.
  EXPECT_TRUE(tab->loading());
  // Closed before its turn, it leaves the queue.
  auto closed = make();
  closed->useStarter(&starter);
  closed->go("https://closed.example/");
  closed->dispose();
  EXPECT_EQ(starter.forgotten, std::vector<std::string>{closed->id()});
  EXPECT_FALSE(closed->waiting());
  // The closed tab had asked as well. With its entry removed, the comparison below shows that the
  // first tab asked just once for its two addresses.
  starter.asked.pop_back();
  EXPECT_FALSE(tab->isAsleep());
  EXPECT_EQ(starter.asked, std::vector<std::string>{tab->id()});

  tab->start();
  // start() uses the page that page() had already built for the window instead of making another.
  EXPECT_EQ(log->built, 1);
  EXPECT_EQ(log->loads, std::vector<std::string>{"https://b.example/"});
  EXPECT_FALSE(tab->waiting());
  // A page with its process loads at once.
  tab->go("https://c.example/");
  EXPECT_EQ(log->loads.back(), "https://c.example/");
  // Once the page has started, further loads do not go back to the queue.
  EXPECT_EQ(starter.asked.size(), 1u);
}

// A start given up leaves the tab asleep on its address; woken, it waits again and gets its history back.
TEST_F(TabFixture, APutOffStartSleepsAndAWokenTabWaitsWithItsHistory) {
  tab_test::RecordingStarter starter;
  auto tab = make();
  // No starter is set yet, so this loads at once and gives the tab a running page with a history
  // to lose.
  tab->go("https://a.example/");
  tab->page()->restoreInteractionState({1, 2, 3});
  tab->useStarter(&starter);
  tab->sleep({});
  EXPECT_EQ(log->destroyed, 1) << "a sleeping tab drops its page, and the page its process, at once";
  // wake() reports success although the page is only waiting for its turn.
  ASSERT_TRUE(tab->wake());
  EXPECT_EQ(tab->waiting(), "https://a.example/");
  // Moves the address from waiting back to pending, which makes the tab asleep again.
  tab->putOff();
  EXPECT_EQ(tab->pending, "https://a.example/");
  EXPECT_FALSE(tab->loading());

  ASSERT_TRUE(tab->wake());
  // Counted just before the start, so that earlier restores do not matter and only the one made by
  // start() is measured.
  const int restores = log->restores;
  tab->start();
  EXPECT_EQ(log->restores, restores + 1);
  // Neither putOff() nor start() withdraws the tab from the queue; the queue's side is the one
  // that calls them.
  EXPECT_TRUE(starter.forgotten.empty());
  EXPECT_EQ(tab->history(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(PinLabel, FirstCharacterUpperCased) {
  // A label is one character as a reader sees it, which can be several bytes or code points, so
  // the expected values are written as UTF-8 bytes. Leading white space is skipped. "\xC3\x9F" and
  // "a" are separate literals because C++ would otherwise read the a as part of the hex escape.
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"kite", "K"},       {"  x y ", "X"},          {"", ""},
      {" \n\t ", ""},      {"\xC3\x9F" "a", "SS"},   // sharp s upper-cases to two letters
      {"e\xCC\x81x", "E\xCC\x81"},                    // e + combining acute stays one character
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7!", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},  // a flag is one character
      {"\xD1\x8F\xD0\xB1", "\xD0\xAF"},               // я → Я
  };
  for (const auto& c : cases) EXPECT_EQ(Tab::pinLabelFrom(c.text), c.expected) << c.text;
}

TEST(PinLabel, BlankTextLeavesTheOldLabel) {
  ManualClock clock;
  Tab tab(Privacy::normal, Purpose::browsing, nullptr, clock);
  tab.pin.set("K");
  // Clearing the field must not wipe a label that works; only text with a visible character
  // replaces it.
  tab.setPinLabel("   ");
  EXPECT_EQ(tab.pin(), std::optional<std::string>("K"));
  tab.setPinLabel("abc");
  EXPECT_EQ(tab.pin(), std::optional<std::string>("A"));
}

TEST(PageSetup, PrivateTabsGetAStoreThatKeepsNothing) {
  ManualClock clock;
  Tab isPrivate(Privacy::isPrivate, Purpose::browsing, nullptr, clock);
  Tab plain(Privacy::normal, Purpose::browsing, nullptr, clock);
  EXPECT_FALSE(isPrivate.configuration()->store->persistent);
  EXPECT_TRUE(plain.configuration()->store->persistent);
  Tab other(Privacy::isPrivate, Purpose::browsing, nullptr, clock);
  // Two private tabs do not share a store either, so one cannot see the other's cookies.
  EXPECT_NE(isPrivate.configuration()->store, other.configuration()->store);
}

TEST(LoadFailure, CodesFallIntoTheirGroups) {
  using G = LoadFailure::Group;
  // Includes codes just outside a group: -1199 and -1206 lie on either side of the secure ones and
  // are generic, as are -1007 and the unknown 0.
  struct Case {
    int code;
    G group;
  } cases[] = {
      {-1200, G::secure},   {-1205, G::secure},   {-1202, G::secure},    {-1199, G::generic}, {-1206, G::generic},
      {-1009, G::offline},  {-1005, G::offline},  {-1003, G::notFound},  {-1006, G::notFound},
      {-1004, G::refused},  {-1001, G::timeout},  {-1007, G::generic},   {-1008, G::generic}, {0, G::generic},
      {300, G::interrupted}, {103, G::restricted}, {399, G::generic},   {-1300, G::memory},  {-1301, G::crowded},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadFailure::groupOf(c.code), c.group) << c.code;
}

// The engine's numbers are given for support; the program's own reasons carry none.
TEST(LoadFailure, OnlyTheEnginesCodesAreGiven) {
  // The extra parentheses are needed because the preprocessor would take the comma inside the
  // braces as separating two macro arguments.
  EXPECT_TRUE((LoadFailure{300, std::nullopt}.engineCode()));
  EXPECT_TRUE((LoadFailure{-1003, std::nullopt}.engineCode()));
  EXPECT_FALSE((LoadFailure{LoadFailure::outgrewMemory, std::nullopt}.engineCode()));
  EXPECT_FALSE((LoadFailure{LoadFailure::couldNotStart, std::nullopt}.engineCode()));
  // Every group has words of its own, never its bare key.
  for (int code : {300, 103, -1300}) {
    LoadFailure f{code, std::nullopt};
    // A title equal to its key would mean that the text was not found. The detail is compared with
    // that of code 0, the generic group, to show that these groups do not fall back to its words.
    EXPECT_NE(f.title(), "error." + LoadFailure::key(f.group()) + ".title") << code;
    EXPECT_NE(f.detail(), (LoadFailure{0, std::nullopt}.detail())) << code;
  }
}

TEST(LoadFailure, TextsDifferByGroupAndEqualityCountsTheAddress) {
  LoadFailure secure{-1202, std::string("https://a.test/")};
  LoadFailure offline{-1009, std::nullopt};
  EXPECT_FALSE(secure.title().empty());
  EXPECT_FALSE(secure.detail().empty());
  EXPECT_NE(secure.title(), offline.title());
  EXPECT_NE(secure.title(), "error.secure.title");  // never the bare key
  EXPECT_EQ(LoadFailure::key(LoadFailure::Group::notFound), "not_found");
  // The code is the same and only the address differs, which is enough to make two failures
  // unequal.
  EXPECT_FALSE((LoadFailure{-1009, std::string("https://a.test/")} == offline));
  EXPECT_TRUE((LoadFailure{-1009, std::nullopt} == offline));
}
