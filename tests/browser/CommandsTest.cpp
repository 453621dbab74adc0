#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakePage.h"
#include "FreshBrowser.h"
#include "OwnSettings.h"
#include "StubAddresses.h"
#include "TempDir.h"
#include "browser/Browser.h"
#include "browser/Command.h"
#include "browser/Commands.h"
#include "core/Defaults.h"
#include "core/Engine.h"
#include "core/ManualClock.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "pages/Tab.h"

using namespace tolva;

namespace {

// A browser with fake pages and three tabs, the middle one current; no window.
struct World : test::OwnSettings {
  test::StubAddresses resolver;
  BrowserServices services() {
    resolver.shortened = [](const std::string& url) { return url.substr(8, url.size() - 9); };
    // The address field searches with the engine in the settings, as it does with no resolver.
    resolver.engine = [this](const std::string& text) {
      return searchURL(text, engineTemplate(prefs.engine.get(), prefs.customEngine.get()));
    };
    BrowserServices s;
    s.addresses = &resolver;
    return s;
  }
  Browser browser{test::fakePages(log), services(), clock};
  std::vector<std::string> copied;

  World() {
    test::beginAfresh(browser, *this);
    browser.pageServices.copyText = [this](const std::string& text) { copied.push_back(text); };
    // Three tabs, the middle one current.
    browser.tabList.tabs()[0]->go("https://a.example/");
    browser.openTab("https://b.example/", Focus::select, Placement::afterCurrent, nullptr);
    browser.openTab("https://c.example/", Focus::background, Placement::atEnd, nullptr);
  }
  std::vector<std::string> addresses() const {
    std::vector<std::string> out;
    for (const auto& t : browser.tabList.tabs()) out.push_back(t->address().value_or(""));
    return out;
  }
  std::string active() const { return browser.current() ? browser.current()->address().value_or("") : ""; }
};

// Menu and key commands run against the browser.
struct Commands_ : ::testing::Test, World {};

}  // namespace

TEST_F(Commands_, TabCommandsActOnTheRightTab) {
  const std::string a = "https://a.example/", b = "https://b.example/", c = "https://c.example/";
  ASSERT_EQ(addresses(), (std::vector<std::string>{a, b, c}));
  ASSERT_EQ(active(), b);
  struct Case {
    const char* what;
    Command command;
    int argument;
    std::function<void(Browser&)> before;
    std::vector<std::string> tabs;
    std::string active;
  } cases[] = {
      {"next tab", Command::nextTab, 0, nullptr, {a, b, c}, c},
      {"previous tab wraps", Command::previousTab, 0, [](Browser& w) { w.tabList.selectTab(0); }, {a, b, c}, c},
      {"cycle by two", Command::cycleTabs, 2, nullptr, {a, b, c}, a},
      {"select by index", Command::selectTab, 0, nullptr, {a, b, c}, a},
      {"select past the end does nothing", Command::selectTab, 7, nullptr, {a, b, c}, b},
      {"select the last", Command::selectLastTab, 0, nullptr, {a, b, c}, c},
      {"close the current", Command::closeTab, 0, nullptr, {a, c}, c},
      {"close others", Command::closeOtherTabs, 0, nullptr, {b}, b},
      {"duplicate beside", Command::duplicateTab, 0, nullptr, {a, b, b, c}, b},
      {"pin moves to the group", Command::pinTab, 0, nullptr, {b, a, c}, b},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World fresh;
    if (k.before) k.before(fresh.browser);
    EXPECT_TRUE(Commands::run(fresh.browser, k.command, k.argument));
    EXPECT_EQ(fresh.addresses(), k.tabs);
    EXPECT_EQ(fresh.active(), k.active);
  }
}

TEST_F(Commands_, CloseClosesThePeekedTabFirst) {
  auto peek = browser.makeTab(Privacy::normal, Purpose::browsing);
  browser.peekTab.set(peek);
  Commands::run(browser, Command::closePeekOrTab, 0);
  EXPECT_EQ(browser.peekTab(), nullptr);
  EXPECT_EQ(browser.tabList.tabs().size(), 3u);  // the current tab stays
  Commands::run(browser, Command::closePeekOrTab, 0);
  EXPECT_EQ(addresses(), (std::vector<std::string>{"https://a.example/", "https://c.example/"}));
}

// The History menu lists closed tabs newest first: line 0 is the last closed.
TEST_F(Commands_, ReopenClosedCountsLinesFromTheNewest) {
  browser.close(*browser.tabList.tabs()[0]);  // a
  browser.close(*browser.tabList.tabs()[1]);  // c
  ASSERT_EQ(addresses(), std::vector<std::string>{"https://b.example/"});
  struct Case {
    int line;
    std::vector<std::string> tabs;
  } cases[] = {
      {2, {"https://b.example/"}},   // past the end
      {-1, {"https://b.example/"}},  // before the start
      {1, {"https://a.example/", "https://b.example/"}},
      {0, {"https://a.example/", "https://c.example/", "https://b.example/"}},  // c closed at place 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Commands::run(browser, Command::reopenClosed, c.line);
    EXPECT_EQ(addresses(), c.tabs);
  }
  EXPECT_TRUE(browser.tabList.closedTabs().empty());
}

TEST_F(Commands_, TogglesFlipAndEscapeClosesOneThing) {
  struct Case {
    Command command;
    Published<bool>& flag;
    bool after;
  } cases[] = {
      {Command::toggleHistory, browser.panels.historyShown, true},  {Command::toggleHistory, browser.panels.historyShown, false},
      {Command::showHistory, browser.panels.historyShown, true},    {Command::showHistory, browser.panels.historyShown, true},
      {Command::closeHistory, browser.panels.historyShown, false},  {Command::toggleDownloads, browser.panels.downloadsShown, true},
      {Command::closeDownloads, browser.panels.downloadsShown, false}, {Command::toggleSettings, browser.panels.settingsShown, true},
      {Command::closeSettings, browser.panels.settingsShown, false}, {Command::showPasswords, browser.panels.passwordsShown, true},
      {Command::closePasswords, browser.panels.passwordsShown, false}, {Command::showBookmarks, browser.panels.bookmarking, true},
      {Command::closeBookmarks, browser.panels.bookmarking, false}, {Command::toggleVeil, browser.veiling, true},
      {Command::toggleVeil, browser.veiling, false},         {Command::toggleReview, browser.panels.reviewing, true},
      {Command::closeReview, browser.panels.reviewing, false},      {Command::showWelcome, browser.panels.welcoming, true},
      {Command::toggleFold, browser.sidebar.folded, true},           {Command::toggleFold, browser.sidebar.folded, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    EXPECT_TRUE(Commands::run(browser, c.command, 0));
    EXPECT_EQ(c.flag(), c.after);
  }
  // Folding also ends a peek at the folded sidebar.
  browser.sidebar.peeking.set(true);
  Commands::run(browser, Command::toggleFold, 0);
  EXPECT_FALSE(browser.sidebar.peeking());
}

// "sidebar.hides" folds the sidebar while it is on and unfolds it when turned off; the tab bar folds only
// by hand, and changing the list's form ends any peek.
TEST_F(Commands_, TheSidebarFoldsItselfWhileSidebarHidesIsOn) {
  struct Case {
    const char* step;
    std::function<void()> act;
    bool folded;
  } cases[] = {
      {"sidebar on", [&] { prefs.sidebar.set(true); }, false},
      {"hides on", [&] { prefs.sideHides.set(true); }, true},
      {"hides off", [&] { prefs.sideHides.set(false); }, false},
      {"hides on again", [&] { prefs.sideHides.set(true); }, true},
      {"tab bar", [&] { prefs.sidebar.set(false); }, false},
      {"hides off in the tab bar", [&] { prefs.sideHides.set(false); }, false},
      {"tab bar folded by hand", [&] { Commands::run(browser, Command::toggleFold, 0); }, true},
      {"hides on in the tab bar", [&] { prefs.sideHides.set(true); }, true},
      {"sidebar with hides on", [&] { prefs.sidebar.set(true); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    browser.sidebar.peeking.set(true);
    c.act();
    EXPECT_EQ(browser.sidebar.folded(), c.folded);
  }
  EXPECT_FALSE(browser.sidebar.peeking());

  // A browser that starts with the setting on starts folded.
  Browser again{test::fakePages(log), services(), clock};
  again.attachPreferences(prefs);
  EXPECT_TRUE(again.sidebar.folded());
}

// "New Space…" with the list folded away asks in the dialog, also while the folded list peeks (it slides
// away with the pointer, and the card with it); with the list laid out it goes to the card.
TEST_F(Commands_, NewSpaceAsksInADialogWhileTheListIsFoldedAway) {
  int asked = 0;
  browser.spaces.askNewSpace = [&] { ++asked; };
  browser.sidebar.folded.set(true);
  browser.spaces.startNew();
  EXPECT_EQ(asked, 1);
  browser.sidebar.peeking.set(true);
  browser.spaces.startNew();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(browser.spacesModel.makingSpace());
  browser.sidebar.peeking.set(false);
  browser.sidebar.folded.set(false);
  browser.spaces.startNew();
  EXPECT_EQ(asked, 2);
}

TEST_F(Commands_, SettingsCommandsChangeThePreferences) {
  bool bar = prefs.bookmarksBar.get();
  Commands::run(browser, Command::toggleBookmarksBar, 0);
  EXPECT_EQ(prefs.bookmarksBar.get(), !bar);
  Commands::run(browser, Command::glyphLetters, 0);
  EXPECT_EQ(prefs.glyph.get(), Glyph::letters);
  Commands::run(browser, Command::glyphIcons, 0);
  EXPECT_EQ(prefs.glyph.get(), Glyph::icons);
}

// Control+K steps through the open tabs while control is held; letting go opens the highlighted one.
TEST_F(Commands_, ControlReleaseAfterCyclingOpensTheHighlightedTab) {
  Commands::controlReleased(browser);  // not cycling: nothing happens
  EXPECT_EQ(active(), "https://b.example/");
  EXPECT_FALSE(browser.address.editing());

  Commands::run(browser, Command::summon, 0);
  Commands::run(browser, Command::startCycling, 0);
  EXPECT_TRUE(browser.address.cycling);
  ASSERT_TRUE(browser.address.picked());
  ASSERT_LT(static_cast<std::size_t>(*browser.address.picked()), browser.address.offers().size());
  auto wanted = browser.address.offers()[static_cast<std::size_t>(*browser.address.picked())].tab;
  ASSERT_TRUE(wanted);
  Commands::controlReleased(browser);
  EXPECT_FALSE(browser.address.cycling);
  EXPECT_EQ(browser.tabList.activeID(), wanted);
  EXPECT_FALSE(browser.address.editing());
}

TEST_F(Commands_, CommandsWithoutABrowserOperationAreLeftToTheCaller) {
  for (Command c : {Command::floatVideo, Command::undoVeil, Command::none})
    EXPECT_FALSE(Commands::run(browser, c, 0)) << static_cast<int>(c);
  EXPECT_EQ(addresses().size(), 3u);
}

// The tab menu and the command copy the same way; the menu names its tab, the command the current one.
TEST_F(Commands_, CopyingATabsAddressOrLink) {
  auto& other = *browser.tabList.tabs()[2];
  static_cast<test::FakePage*>(other.page())->setTitle("C [x]");
  other.title.set("C [x]");
  browser.pageCommands.copyAddress(other);
  browser.pageCommands.copyMarkdownLink(other);
  Commands::run(browser, Command::copyAddress, 0);
  EXPECT_EQ(copied, (std::vector<std::string>{"https://c.example/", "[C \\[x\\]](https://c.example/)",
                                              "https://b.example/"}));
  EXPECT_EQ(PageCommands::markdownLink("a[b]c\\", "https://x/"), "[a\\[b\\]c\\\\](https://x/)");
  auto blank = browser.makeTab(Privacy::normal, Purpose::browsing);
  copied.clear();
  browser.pageCommands.copyAddress(*blank);
  browser.pageCommands.copyMarkdownLink(*blank);
  EXPECT_TRUE(copied.empty());
}

// One mute operation for the speaker button and the tab menu: the tab keeps the choice, a built page hears it.
TEST_F(Commands_, MuteTogglesTheTabAndItsPage) {
  auto& tab = *browser.current();
  ASSERT_NE(tab.built(), nullptr);
  tab.toggleMuted();
  EXPECT_TRUE(tab.muted());
  EXPECT_TRUE(log->muted);
  tab.toggleMuted();
  EXPECT_FALSE(tab.muted());
  EXPECT_FALSE(log->muted);
  auto asleep = browser.makeTab(Privacy::normal, Purpose::browsing);
  ASSERT_EQ(asleep->built(), nullptr);
  asleep->toggleMuted();
  EXPECT_TRUE(asleep->muted());
  EXPECT_FALSE(log->muted);  // no page was told
}
