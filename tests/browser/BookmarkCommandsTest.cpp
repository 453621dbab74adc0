/*
 * Checks bookmarking a page, making folders and opening bookmarks, using a real Browser with fake
 * pages. Actions start from Commands::run or bookmarkActions, questions go to scripted dialogs,
 * and results are read from the bookmark store, the tab addresses and the toasts. A scripted reply
 * has to be queued before the command that asks, except where a test leaves the question open on
 * purpose. Some tests add a second Browser that shares the same store, to cover having no tab or
 * being destroyed early.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakePage.h"
#include "FreshBrowser.h"
#include "OwnSettings.h"
#include "ScriptedPageDialogs.h"
#include "TempDir.h"
#include "browser/Browser.h"
#include "browser/Command.h"
#include "browser/Commands.h"
#include "core/Defaults.h"
#include "core/ManualClock.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "core/WriteQueue.h"
#include "pages/Tab.h"
#include "places/Bookmarks.h"

using namespace tolva;

namespace {

// A browser with fake pages, two tabs (the first current) and a bookmark store of its own; no window.
struct BookmarkWorld : test::OwnSettings {
  // The base class is constructed first, so the log, clock and folder it supplies are ready for
  // these initialisers.
  Browser browser{test::fakePages(log), BrowserServices{}, clock};
  Bookmarks store{dir / "bookmarks.json"};
  std::shared_ptr<test::ScriptedPageDialogs> sheets = std::make_shared<test::ScriptedPageDialogs>();

  BookmarkWorld() {
    test::beginAfresh(browser, *this);
    browser.bookmarks = &store;
    browser.questions.dialogs = sheets;
    browser.tabList.tabs()[0]->go("https://a.example/");
    browser.tabList.tabs()[0]->title.set("Page A");
    // Opened in the background so that the first tab stays current; many tests rely on a.example
    // being the active page.
    browser.openTab("https://b.example/", Focus::background, Placement::atEnd, nullptr);
  }
  ~BookmarkWorld() { WriteQueue::shared().flush(); }  // before the folder goes
  std::vector<std::string> addresses() const {
    std::vector<std::string> out;
    // A tab without an address is listed as an empty string, so positions still match the tab
    // order.
    for (const auto& t : browser.tabList.tabs()) out.push_back(t->address().value_or(""));
    return out;
  }
  std::string active() const { return browser.current() ? browser.current()->address().value_or("") : ""; }
  std::vector<std::string> toasts() const { return browser.toast.announced(); }
};

struct BookmarkCommands : ::testing::Test, BookmarkWorld {};

}  // namespace

TEST_F(BookmarkCommands, BookmarkingThePageAddsItOnceAndSaysWhich) {
  Commands::run(browser, Command::bookmarkThisPage, 0);
  ASSERT_EQ(store.roots().size(), 1u);
  EXPECT_EQ(store.roots()[0].url, "https://a.example/");
  EXPECT_EQ(store.roots()[0].title, "Page A");
  EXPECT_EQ(toasts(), std::vector<std::string>{"Bookmarked"});

  // The second attempt calls the action directly instead of going through the command. Nothing is
  // added, but the user still gets a message.
  browser.bookmarkActions.bookmarkThisPage();
  EXPECT_EQ(store.roots().size(), 1u);
  EXPECT_EQ(toasts(), (std::vector<std::string>{"Bookmarked", "Already a bookmark"}));
}

TEST_F(BookmarkCommands, APageKeptInsideAFolderIsAlreadyABookmark) {
  // The address is one level down, so a search of the top level alone would miss it and add a
  // second copy.
  store.insert(Bookmark::folder("Trips", {Bookmark::link("A", "https://a.example/")}), std::nullopt);
  auto before = store.roots();
  browser.bookmarkActions.bookmarkThisPage();
  EXPECT_EQ(store.roots(), before);
  EXPECT_EQ(toasts(), std::vector<std::string>{"Already a bookmark"});
}

TEST_F(BookmarkCommands, NothingToBookmarkSaysNothing) {
  browser.newTab();  // a blank tab, current
  ASSERT_TRUE(browser.current()->isBlank());
  browser.bookmarkActions.bookmarkThisPage();
  // Covers the other way to have nothing to bookmark: the first browser has a blank current tab,
  // this one has no current tab. Both must leave the shared store and their toasts empty.
  Browser empty{test::fakePages(log), BrowserServices{}, clock};  // no tab at all
  empty.bookmarks = &store;
  empty.bookmarkActions.bookmarkThisPage();
  EXPECT_TRUE(store.roots().empty());
  EXPECT_TRUE(toasts().empty());
  EXPECT_TRUE(empty.toast.announced().empty());
}

TEST_F(BookmarkCommands, NewFolderTakesATrimmedNameOnlyWhenCreated) {
  struct Case {
    int button;
    std::string text;
    std::optional<std::string> made;  // the folder's name; none: nothing made
  };
  // The button is an index into the dialog's buttons, so 0 is Create. The name is trimmed before
  // it is judged: "  Trips \n" becomes "Trips", while three spaces become nothing and make no
  // folder even with Create.
  const std::vector<Case> cases = {
      {0, "  Trips \n", "Trips"},
      {0, "   ", std::nullopt},
      {0, "", std::nullopt},
      {1, "Trips", std::nullopt},   // Cancel
      {-1, "Trips", std::nullopt},  // closed without a button
  };
  for (const auto& c : cases) {
    // Emptied for each case, so the count below reflects this case alone.
    store.roots.set({});
    // Queued before the command runs, because the result is checked right after it with no
    // waiting.
    sheets->replies.push_back({c.button, c.text});
    Commands::run(browser, Command::newFolder, 0);
    ASSERT_EQ(sheets->asked.size(), 1u);
    const auto& q = sheets->asked[0];
    EXPECT_EQ(q.title, "New Folder");
    EXPECT_EQ(q.field, std::optional<std::string>(""));
    EXPECT_EQ(q.placeholder, "Name");
    EXPECT_EQ(q.buttons, (std::vector<std::string>{"Create", "Cancel"}));
    // Cleared so that the next case again finds exactly one question.
    sheets->asked.clear();
    if (c.made) {
      ASSERT_EQ(store.roots().size(), 1u) << c.text;
      EXPECT_TRUE(store.roots()[0].isFolder());
      EXPECT_EQ(store.roots()[0].title, *c.made);
      // Toasts pile up over the cases, so the latest one is compared, not the whole list.
      EXPECT_EQ(toasts().back(), "Folder added");
    } else {
      EXPECT_TRUE(store.roots().empty()) << c.button << " " << c.text;
    }
  }
}

TEST_F(BookmarkCommands, NewFolderGoesInsideTheFolderAsked) {
  auto parent = store.newFolder("Work", std::nullopt);
  sheets->replies.push_back({0, "Inner"});
  browser.bookmarkActions.askNewFolder(parent.id);
  ASSERT_EQ(store.roots().size(), 1u);
  // The children are optional, so their presence is asserted before they are dereferenced. The
  // single root above shows that the new folder was not also added at the top level.
  ASSERT_TRUE(store.roots()[0].children);
  ASSERT_EQ(store.roots()[0].children->size(), 1u);
  EXPECT_EQ((*store.roots()[0].children)[0].title, "Inner");
}

TEST_F(BookmarkCommands, AnAnswerAfterTheBrowserIsGoneDoesNothing) {
  auto late = std::make_unique<Browser>(test::fakePages(log), BrowserServices{}, clock);
  late->bookmarks = &store;
  late->questions.dialogs = sheets;
  // No reply is queued, so the question is still open when the browser is destroyed on the next
  // line.
  late->bookmarkActions.askNewFolder(std::nullopt);
  late.reset();
  // This runs the answer with its browser gone. It must notice that and not touch the browser, and
  // no folder may reach the store, which is still alive.
  sheets->answerNext({0, "Late"});
  EXPECT_TRUE(store.roots().empty());
}

TEST_F(BookmarkCommands, AddressesABookmarkMayNotHoldAreNeverOpened) {
  // Covers script and data addresses, schemes of other apps, text that is not a URL and the empty
  // string. Each is tried in the current tab, in a new tab and from the panels, since the three
  // calls must all refuse.
  for (std::string url : {"javascript:alert(1)", "data:text/html,<b>x</b>", "vbscript:x", "tolva-evil://x", "custom-app://thing",
                          "not a url", ""}) {
    EXPECT_FALSE(browser.bookmarkActions.openBookmark(url)) << url;
    EXPECT_FALSE(browser.bookmarkActions.openBookmark(url, true)) << url;
    EXPECT_FALSE(browser.bookmarkActions.openBookmarkClosingPanels(url)) << url;
  }
  // The return value alone would not show a stray load, so the tabs and the selection are compared
  // as well.
  EXPECT_EQ(addresses(), (std::vector<std::string>{"https://a.example/", "https://b.example/"}));
  EXPECT_EQ(active(), "https://a.example/");
}

TEST_F(BookmarkCommands, OpeningLoadsTheCurrentTabAndEndsAddressEditing) {
  browser.address.edit();
  // Leaves an unfinished entry in the address field. Opening a bookmark must end the editing and
  // throw this text away, or it would hide the new page's address.
  browser.address.typed.set("half typed");
  ASSERT_TRUE(browser.address.editing());
  EXPECT_TRUE(browser.bookmarkActions.openBookmark("https://kept.example/"));
  EXPECT_EQ(addresses(), (std::vector<std::string>{"https://kept.example/", "https://b.example/"}));
  EXPECT_FALSE(browser.address.editing());
  EXPECT_EQ(browser.address.typed(), "");
  EXPECT_FALSE(browser.address.refusalHint());
}

TEST_F(BookmarkCommands, ControlHeldOrAFloatingVideoOpensANewTabAfterTheCurrent) {
  // The second argument asks for a new tab. It goes right after the current one, not at the end,
  // and is selected, so a, b becomes a, kept, b.
  EXPECT_TRUE(browser.bookmarkActions.openBookmark("https://kept.example/", true));
  EXPECT_EQ(addresses(), (std::vector<std::string>{"https://a.example/", "https://kept.example/", "https://b.example/"}));
  EXPECT_EQ(active(), "https://kept.example/");

  // The current tab is now kept.example. With its video floating, loading there would replace the
  // page the video comes from, so a new tab opens even without the second argument: a, kept,
  // other, b.
  browser.current()->floating.set(true);
  EXPECT_TRUE(browser.bookmarkActions.openBookmark("https://other.example/"));
  EXPECT_EQ(addresses(), (std::vector<std::string>{"https://a.example/", "https://kept.example/",
                                                   "https://other.example/", "https://b.example/"}));
  EXPECT_EQ(active(), "https://other.example/");
}

TEST_F(BookmarkCommands, WithoutATabTheBookmarkOpensInANewOne) {
  Browser empty{test::fakePages(log), BrowserServices{}, clock};
  ASSERT_EQ(empty.current(), nullptr);
  EXPECT_TRUE(empty.bookmarkActions.openBookmark("https://kept.example/"));
  // Asserted first because the address check below dereferences the current tab.
  ASSERT_NE(empty.current(), nullptr);
  EXPECT_EQ(empty.current()->address(), std::optional<std::string>("https://kept.example/"));
}

TEST_F(BookmarkCommands, OpeningFromThePanelsClosesThem) {
  // Both panel flags are set beforehand, so the checks below show that opening clears the two of
  // them and not just one.
  browser.panels.bookmarking.set(true);
  browser.panels.bookmarksOpen.set(true);
  EXPECT_TRUE(browser.bookmarkActions.openBookmarkClosingPanels("https://kept.example/"));
  EXPECT_FALSE(browser.panels.bookmarking());
  EXPECT_FALSE(browser.panels.bookmarksOpen());
  EXPECT_EQ(active(), "https://kept.example/");
}
