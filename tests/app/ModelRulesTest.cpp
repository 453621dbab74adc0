/*
 * Exercises rules that need no display: menu contents and states, window insets, edge reveal
 * timing, link intake and palette values. Many cases are tables of inputs and expected results
 * walked by one loop, so a deliberate rule change means editing a row. Objects that work over time
 * get a ManualClock, so the order of pointer moves, calls and clock advances is part of what is
 * tested. The interface language is shared state that one test changes and then puts back.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/Links.h"
#include "browser/MenuCommands.h"
#include "core/InterfaceLanguage.h"
#include "core/ManualClock.h"
#include "window/EdgeReveal.h"
#include "window/Palette.h"
#include "window/Chrome.h"

namespace tolva {
namespace {

// Returns the first item carrying the command, in menu order, or null when there is none. Dividers
// are passed over even if their command field happens to match. The pointer leads into the list
// that menus() hands out, so it is good only while that list lives.
const MenuCommands::Item* find(Command c) {
  for (const auto& menu : MenuCommands::menus())
    for (const auto& item : menu.items)
      if (item.command == c && item.kind != MenuCommands::Kind::divider) return &item;
  return nullptr;
}

TEST(MenuCommands, MenusInOrderWithTheirAccelerators) {
  std::vector<std::string> titles;
  for (const auto& menu : MenuCommands::menus()) titles.push_back(menu.title);
  // The whole vector is compared, so a menu that is added, removed or moved fails here.
  EXPECT_EQ(titles, (std::vector<std::string>{"Tolva", "File", "Edit", "View", "Tabs", "Bookmarks", "History", "Help"}));
  struct Case {
    Command command;
    // Accelerators are compared as text, so the order of modifiers counts: "<Shift><Control>t"
    // would not equal "<Control><Shift>t". An empty string demands an item that exists but has no
    // shortcut, as for share.
    std::string accel;
  } cases[] = {
      {Command::newTab, "<Control>t"},          {Command::newPrivateTab, "<Control><Shift>n"},
      {Command::reopenClosedTab, "<Control><Shift>t"}, {Command::editAddress, "<Control>l"},
      {Command::closeTab, "<Control>w"},        {Command::print, "<Control>p"},
      {Command::showFind, "<Control>f"},        {Command::findPrevious, "<Control><Shift>g"},
      {Command::toggleSidebarMode, "<Control><Shift>s"}, {Command::toggleFold, "<Control>s"},
      {Command::zoomIn, "<Control>plus"},       {Command::actualSize, "<Control>0"},
      {Command::inspector, "<Control><Alt>i"},  {Command::goBack, "<Control>bracketleft"},
      {Command::nextTab, "<Control><Shift>bracketright"}, {Command::summon, "<Control>k"},
      {Command::pasteAndGo, "<Control><Shift>v"}, {Command::bookmarkThisPage, "<Control><Shift>b"},
      {Command::showHistory, "<Control>y"},     {Command::showDownloads, "<Control><Shift>j"},
      {Command::showSettings, "<Control>comma"}, {Command::showPasswords, "<Control><Alt>l"},
      {Command::share, ""},                     {Command::sendFeedback, ""},
  };
  for (const auto& c : cases) {
    const auto* item = find(c.command);
    // An assert and not an expect, because the next line reads through the pointer.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->accel, c.accel) << item->title;
  }
  // Every action name is unique, so one Gio action answers one item.
  std::set<std::string> names;
  // insert() reports false in its second member when the name is already in the set, so the later
  // of two equal names is the one printed. Items without an action are left out, as they would all
  // collide on the empty name.
  for (const auto& menu : MenuCommands::menus())
    for (const auto& item : menu.items)
      if (!item.action.empty()) EXPECT_TRUE(names.insert(item.action).second) << item.action;
}

// A menu shown in Russian shows no English but the brand.
TEST(MenuCommands, EveryTitleHasItsRussianText) {
  // Titles stay as menus() gives them and are looked up with tr() at the comparison, so a title
  // that comes back unchanged counts as untranslated.
  InterfaceLanguage::setChosenCode("ru");
  InterfaceLanguage::applyCode("ru");
  for (const auto& menu : MenuCommands::menus()) {
    // Only the menu title is exempt; an item with the same text would still need a translation.
    if (menu.title != "Tolva") EXPECT_NE(tr(menu.title), menu.title);
    for (const auto& item : menu.items)
      if (item.kind != MenuCommands::Kind::divider && !item.title.empty())
        EXPECT_NE(tr(item.title), item.title) << "no Russian text for " << item.title;
  }
  // Expectations do not leave the test when they fail, so this reset is reached even after a
  // missing translation, and later tests in the same process do not run in Russian.
  InterfaceLanguage::setChosenCode(std::nullopt);
  InterfaceLanguage::applyCode(std::nullopt);
}

TEST(MenuCommands, EnabledStates) {
  // The three states are no tab at all, one blank tab, and a page with two tabs and a way back but
  // none forward.
  MenuState none;
  MenuState blank;
  blank.hasCurrent = blank.currentBlank = true;
  blank.tabCount = 1;
  MenuState page;
  page.hasCurrent = true;
  page.tabCount = 2;
  page.canGoBack = true;
  struct Case {
    Command command;
    // The columns follow the three states above. Rename works on a blank tab while duplicate needs
    // a page; closeTab and reload stay enabled even with no tab. findNext is false throughout
    // because no state has a search running.
    bool withNone, withBlank, withPage;
  } cases[] = {
      {Command::share, false, false, true},          {Command::print, false, false, true},
      {Command::showFind, false, false, true},       {Command::goBack, false, false, true},
      {Command::goForward, false, false, false},     {Command::renameTab, false, true, true},
      {Command::duplicateTab, false, false, true},   {Command::copyAddress, false, false, true},
      {Command::copyMarkdownLink, false, false, true}, {Command::bookmarkThisPage, false, false, true},
      {Command::closeOtherTabs, false, false, true}, {Command::findNext, false, false, false},
      {Command::reopenClosedTab, false, false, false}, {Command::closeTab, true, true, true},
      {Command::reload, true, true, true},           {Command::pinTab, false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MenuCommands::enabled(c.command, none), c.withNone) << static_cast<int>(c.command);
    EXPECT_EQ(MenuCommands::enabled(c.command, blank), c.withBlank) << static_cast<int>(c.command);
    EXPECT_EQ(MenuCommands::enabled(c.command, page), c.withPage) << static_cast<int>(c.command);
  }
  // The same page state gave false for both commands in the table, so these two flags alone make
  // the difference: a running search for findNext, a non-empty list of ghosts for reopenClosedTab.
  page.finding = true;
  page.ghostsEmpty = false;
  EXPECT_TRUE(MenuCommands::enabled(Command::findNext, page));
  EXPECT_TRUE(MenuCommands::enabled(Command::reopenClosedTab, page));
}

// present() decides whether an item appears at all, enabled() whether it can be used. With no
// current tab neither pin item appears; a current tab brings pinTab, and pinning it swaps that for
// the items of a pinned tab, such as changeLetter.
TEST(MenuCommands, PinItemsAndFoldTitle) {
  MenuState s;
  EXPECT_FALSE(MenuCommands::present(Command::pinTab, s));
  EXPECT_FALSE(MenuCommands::present(Command::unpinTab, s));
  s.hasCurrent = true;
  EXPECT_TRUE(MenuCommands::present(Command::pinTab, s));
  EXPECT_FALSE(MenuCommands::present(Command::changeLetter, s));
  s.pinned = true;
  EXPECT_FALSE(MenuCommands::present(Command::pinTab, s));
  EXPECT_TRUE(MenuCommands::present(Command::changeLetter, s));
  EXPECT_TRUE(MenuCommands::enabled(Command::unpinTab, s));

  // The verb follows folded and the noun follows sidebar, and the steps below walk through all
  // four combinations.
  EXPECT_EQ(MenuCommands::foldTitle(s), "Hide Tab Bar");
  s.folded = true;
  EXPECT_EQ(MenuCommands::foldTitle(s), "Show Tab Bar");
  s.sidebar = true;
  EXPECT_EQ(MenuCommands::foldTitle(s), "Show Sidebar");
  s.folded = false;
  EXPECT_EQ(MenuCommands::foldTitle(s), "Hide Sidebar");
}

TEST(MenuCommands, FeedbackMailCarriesVersionAndBuild) {
  std::string mail = MenuCommands::feedbackMail("1.2", "34", "Linux 6.1");
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(mail.rfind("mailto:", 0), 0u);
  // Percent-decoded, the subject reads "Tolva feedback — 1.2 (34)". The dash takes three escapes
  // because it is three bytes in UTF-8.
  EXPECT_NE(mail.find("subject=Tolva%20feedback%20%E2%80%94%201.2%20%2834%29"), std::string::npos) << mail;
  EXPECT_NE(mail.find("build%2034%2C%20Linux%206.1"), std::string::npos) << mail;
}

TEST(Chrome, TopInsetTable) {
  // The rows add up from a few parts. A strip at the top takes 52, or 34 when folded, and an
  // unfolded one with the bookmarks bar 52 + 30 = 82. With the strip at the bottom, 52 goes to the
  // bottom inset and 34 stays on top, 64 with the bar. An unfolded sidebar takes 240 from the
  // leading edge and only the bar's 30 from the top. When folded, neither layout adds the bar's
  // 30. Immersed clears everything.
  struct Case {
    bool immersed, sidebar, folded, bar, bottom;
    double top, bottomInset, leading;
  } cases[] = {
      {true, false, false, true, false, 0, 0, 0},
      {false, true, false, true, false, 30, 0, 240},
      {false, true, false, false, false, 0, 0, 240},
      {false, true, true, true, false, 0, 0, 0},
      {false, false, true, true, false, 34, 0, 0},
      {false, false, false, true, true, 64, 52, 0},
      {false, false, false, false, true, 34, 52, 0},
      {false, false, false, true, false, 82, 0, 0},
      {false, false, false, false, false, 52, 0, 0},
  };
  for (const auto& c : cases) {
    // The values go in by position and five of them are flags in a row, so swapping two would
    // still compile and only the expected numbers would show it.
    Chrome chrome{true, c.immersed, c.sidebar, c.folded, c.bar, c.bottom, 240};
    EXPECT_EQ(chrome.topInset(), c.top);
    EXPECT_EQ(chrome.bottomInset(), c.bottomInset);
    EXPECT_EQ(chrome.leadingInset(), c.leading);
  }
  Chrome noTab;
  noTab.immersed = true;
  EXPECT_FALSE(noTab.hidden()) << "with no current tab chrome is never hidden";
  // The bar starts where the strip's part of the top inset ends: 34 here, which with the bar's 30
  // makes the 64 of the table, and 52 once the strip is at the top.
  Chrome strip{true, false, false, false, true, true, 240};
  EXPECT_EQ(strip.barTop(), 34);
  strip.bottom = false;
  EXPECT_EQ(strip.barTop(), 52);
}

// The page takes the room the chrome leaves in the same layout that shows or hides the chrome: unfolding
// the sidebar gives the page its narrower room at once, folding it the whole width.
TEST(Chrome, PageAreaIsTheRoomTheChromeLeavesNow) {
  struct Case {
    const char* what;
    bool immersed, sidebar, folded, bar, bottom;
    // An area is x, y, width and height inside a window of 1000 by 700. For the strip at the
    // bottom with the bar, y is the top inset 64 and the height is 700 - 64 - 52 = 584. For the
    // sidebar with the bar, the width is 1000 - 240 = 760 and the height 700 - 30 = 670.
    Chrome::Area area;
  } cases[] = {
      {"sidebar unfolded", false, true, false, false, false, {240, 0, 760, 700}},
      {"sidebar folded", false, true, true, false, false, {0, 0, 1000, 700}},
      {"sidebar with the bookmarks bar", false, true, false, true, false, {240, 30, 760, 670}},
      {"strip at the top", false, false, false, false, false, {0, 52, 1000, 648}},
      {"strip folded", false, false, true, false, false, {0, 34, 1000, 666}},
      {"strip at the bottom with the bar", false, false, false, true, true, {0, 64, 1000, 584}},
      {"page in full screen", true, true, false, true, false, {0, 0, 1000, 700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Chrome chrome{true, c.immersed, c.sidebar, c.folded, c.bar, c.bottom, 240};
    EXPECT_EQ(chrome.pageArea(1000, 700), c.area);
  }
  // One object is asked twice with only folded changed between, so the area must come from the
  // fields as they are at the call and not from an earlier layout.
  Chrome chrome{true, false, true, true, false, false, 240};
  EXPECT_EQ(chrome.pageArea(1000, 700), (Chrome::Area{0, 0, 1000, 700}));
  chrome.folded = false;
  EXPECT_EQ(chrome.pageArea(1000, 700), (Chrome::Area{240, 0, 760, 700})) << "unfolded, the page narrows at once";
  // 200 - 240 would give a width of -40; the result is held at 1 instead.
  EXPECT_EQ(chrome.pageArea(200, 30).width, 1) << "a window narrower than the list still gives the page a column";
}

TEST(EdgeReveal, TabBarRevealsAfterRestingAndHidesAfterLeaving) {
  ManualClock clock;
  EdgeReveal fold(clock);
  fold.setMode({false, false, 240});
  fold.setFolded(true);
  fold.pointerMoved(400, 5, 1000, 700, EdgeReveal::Topmost::thisWindow);
  clock.advance(0.1);
  fold.pointerMoved(400, 30, 1000, 700, EdgeReveal::Topmost::thisWindow);  // left the zone early
  // By now 0.3 s have passed since the first touch of the edge, twice the 0.15 s that suffices
  // further down, so a reveal not dropped on leaving would show here.
  clock.advance(0.2);
  EXPECT_FALSE(fold.peeking());
  fold.pointerMoved(400, 5, 1000, 700, EdgeReveal::Topmost::thisWindow);
  fold.pointerMoved(401, 4, 1000, 700, EdgeReveal::Topmost::thisWindow);  // a pending reveal is kept, not restarted
  clock.advance(0.15);
  EXPECT_TRUE(fold.peeking());
  fold.pointerMoved(400, 60, 1000, 700, EdgeReveal::Topmost::thisWindow);
  // Leaving starts a hide that takes effect after 0.3 s, as the end of this test shows, so at 0.2
  // s the bar is still out.
  clock.advance(0.2);
  fold.pointerMoved(400, 20, 1000, 700, EdgeReveal::Topmost::thisWindow);  // back within the delay: the hide is cancelled
  // With the 0.2 s before it this makes 0.7 s, well past the hide delay, so the bar stays only
  // because coming back cancelled the hide.
  clock.advance(0.5);
  EXPECT_TRUE(fold.peeking());
  fold.pointerMoved(400, 60, 1000, 700, EdgeReveal::Topmost::thisWindow);
  clock.advance(0.3);
  EXPECT_FALSE(fold.peeking());
}

TEST(EdgeReveal, SidebarFoldedByHandAnswersAtOnceAndMenusKeepItOpen) {
  ManualClock clock;
  EdgeReveal fold(clock);
  fold.setMode({true, false, 240});
  fold.setFolded(true);
  // The clock is not advanced before the check, so the sidebar has to come out within this call.
  fold.pointerMoved(3, 300, 1000, 700, EdgeReveal::Topmost::thisWindow);
  EXPECT_TRUE(fold.peeking());
  // x 600 is far outside the 240 wide list, and the second that follows is longer than the hide
  // delay. Being over something of ours is what holds the list open. The next move uses the same
  // point and changes only what lies topmost.
  fold.pointerMoved(600, 300, 1000, 700, EdgeReveal::Topmost::ours);  // over a popover of ours
  clock.advance(1);
  EXPECT_TRUE(fold.peeking());
  fold.pointerMoved(600, 300, 1000, 700, EdgeReveal::Topmost::foreign);  // over another application
  clock.advance(0.3);
  EXPECT_FALSE(fold.peeking());
}

TEST(EdgeReveal, EditingKeepsTheListUntilItEnds) {
  ManualClock clock;
  EdgeReveal fold(clock);
  // The second flag is the one that differs from the test above, and here the reveal is given 0.15
  // s instead of being expected at once.
  fold.setMode({true, true, 240});
  fold.setFolded(true);
  fold.pointerMoved(2, 300, 1000, 700, EdgeReveal::Topmost::thisWindow);
  clock.advance(0.15);
  ASSERT_TRUE(fold.peeking());
  fold.setEditingTab(true);
  fold.pointerMoved(600, 300, 1000, 700, EdgeReveal::Topmost::thisWindow);
  clock.advance(1);
  EXPECT_TRUE(fold.peeking());
  // The pointer left a second ago, yet the hide delay is counted from here and no further pointer
  // move is needed. At 0.29 s the list is still out; at 0.29 + 0.02 = 0.31 s it has gone.
  fold.setEditingTab(false);
  clock.advance(0.29);
  EXPECT_TRUE(fold.peeking());
  clock.advance(0.02);
  EXPECT_FALSE(fold.peeking());
  fold.setFolded(false);
}

TEST(Links, OnlyWebSchemesAndFilesAreTaken) {
  struct Case {
    const char* uri;
    bool taken;
  } cases[] = {
      {"http://example.com/", true}, {"https://example.com/a?b", true}, {"HTTPS://example.com", true},
      {"httpx://example.com", false}, {"http-evil://example.com", false}, {"file:///home/a/page.html", true}, {"file://", false},
      {"javascript:alert(1)", false}, {"mailto:a@b.c", false}, {"ftp://example.com", false},
      {"example.com", false}, {"", false}, {"http://", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Links::accepts(c.uri), c.taken) << c.uri;
}

TEST(Links, EarlyLinksWaitThenOpenSpacedOut) {
  ManualClock clock;
  Links links(clock);
  int windows = 0;
  // Set before the first link arrives, since that link is what asks for the window.
  links.needWindow = [&] { ++windows; };
  links.receive("https://a.test/");
  // Refused on arrival and never queued, which is why four links received leave three pending.
  links.receive("mailto:x@y.z");
  links.receive("https://b.test/");
  links.receive("https://c.test/");
  EXPECT_EQ(windows, 1) << "a window is asked for once";
  EXPECT_EQ(links.pending().size(), 3u);
  std::vector<std::string> external, background;
  // The target's functions go in by position. The first queued link goes to the first function and
  // the rest to the second. The fourth answers that a little window is wanted, and queued links
  // must still not go to the third.
  links.install({[&](const std::string& u) { external.push_back(u); },
                 [&](const std::string& u) { background.push_back(u); },
                 [&](const std::string&) { FAIL() << "queued links never go to a little window"; },
                 [] { return true; }, [] {}, [] {}});
  // Advancing by nothing runs what is due now without letting time pass. The links then open 0.15
  // s apart: a at 0, b at 0.15 and c at 0.3.
  clock.advance(0);
  EXPECT_EQ(external, (std::vector<std::string>{"https://a.test/"}));
  clock.advance(0.15);
  EXPECT_EQ(background, (std::vector<std::string>{"https://b.test/"}));
  clock.advance(0.15);
  EXPECT_EQ(background, (std::vector<std::string>{"https://b.test/", "https://c.test/"}));
}

TEST(Links, LiveLinksMayGoToALittleWindow) {
  ManualClock clock;
  Links links(clock);
  bool little = false;
  std::vector<std::string> opened, littles;
  int presented = 0;
  // The flag is captured by reference, so changing it between two links changes the answer for the
  // second. With a target already installed, links open inside receive() and the clock is never
  // advanced.
  links.install({[&](const std::string& u) { opened.push_back(u); }, nullptr,
                 [&](const std::string& u) { littles.push_back(u); }, [&] { return little; },
                 [&] { ++presented; }, nullptr});
  links.receive("https://a.test/");
  little = true;
  links.receive("https://b.test/");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://a.test/"}));
  EXPECT_EQ(littles, (std::vector<std::string>{"https://b.test/"}));
  EXPECT_EQ(presented, 1) << "a little window leaves the main window where it is";
}

TEST(Links, QuittingWritesTheSessionAndEveryStore) {
  ManualClock clock;
  Links links(clock);
  std::vector<std::string> order;
  links.atQuit([&] { order.push_back("history"); });
  links.atQuit([&] { order.push_back("downloads"); });
  // No target is installed yet, so just the two registered writers run, in the order they were
  // added.
  links.terminate();
  EXPECT_EQ(order, (std::vector<std::string>{"history", "downloads"})) << "before the window, no session";
  order.clear();
  // Only the last slot, the session writer, is filled. Quitting a second time shows that the
  // writers stay registered and that the session goes ahead of them.
  links.install({nullptr, nullptr, nullptr, nullptr, nullptr, [&] { order.push_back("session"); }});
  links.terminate();
  EXPECT_EQ(order, (std::vector<std::string>{"session", "history", "downloads"}));
}

TEST(Palette, TokensAndShake) {
  // The flag picks the dark variant when true.
  EXPECT_EQ(Palette::hex(Palette::resolve("base", false)), "#fcfbfa");
  EXPECT_EQ(Palette::hex(Palette::resolve("base", true)), "#1a1716");
  EXPECT_GT(Palette::resolve("ink_soft", true)[0], Palette::resolve("ink_soft", false)[0]);
  std::string light = Palette::css(false), dark = Palette::css(true);
  EXPECT_NE(light.find("@define-color tolva_accent #d16614;"), std::string::npos);
  EXPECT_NE(dark.find("@define-color tolva_accent #fa9e38;"), std::string::npos);
  EXPECT_DOUBLE_EQ(Palette::shake(0), 0);
  EXPECT_NEAR(Palette::shake(1), 0, 1e-12);
  // The expected values fit 7 * (1 - t) * sin(6 * pi * t), three swings that die away evenly. At
  // 1/12 the sine is 1, giving 11/12 * 7; at 0.25 it is -1, giving -0.75 * 7 = -5.25.
  EXPECT_NEAR(Palette::shake(1.0 / 12), 11.0 / 12 * 7, 1e-9);
  EXPECT_NEAR(Palette::shake(0.25), -5.25, 1e-9);
  // The second argument is what the system prefers. It counts only for Look::system; light and
  // dark override it.
  EXPECT_TRUE(Palette::wantsDark(Look::system, true));
  EXPECT_FALSE(Palette::wantsDark(Look::light, true));
  EXPECT_TRUE(Palette::wantsDark(Look::dark, false));
}

}  // namespace
}  // namespace tolva
