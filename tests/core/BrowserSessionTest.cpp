/*
 * Checks how a window's tabs become a JSON session document and come back from one. The tests fill
 * a window through the fixture, trigger a save with remember(true) or by advancing the fake clock,
 * and compare the file. The other direction puts a document on disk and calls restore for the
 * window, or unpark for another space. The clock, the page log and the browser belong to the
 * fixture, so a test that needs a fresh window calls makeBrowser again, after changing whatever
 * the new browser should pick up.
 */
#include "BrowserFixture.h"

#include "core/AtomicFile.h"
#include "pages/ExtensionPageLookup.h"
#include "pages/PageConfiguration.h"

using namespace tolva;
using test::BrowserFixture;

using BrowserSession = BrowserFixture;

namespace {

// "chrome-extension" addresses belong to the extension "abcd".
struct OneExtensionPages : ExtensionPageLookup {
  std::string tabAddress(const std::string& url) const override { return url; }
  std::shared_ptr<PageConfiguration> configurationFor(const std::string& url) override {
    // rfind with position 0 is a prefix test. Null means that the address belongs to no extension.
    if (url.rfind("chrome-extension:", 0) != 0) return nullptr;
    auto config = Tab::makeConfiguration(Privacy::normal, std::nullopt, nullptr);
    config->extension = "abcd";
    return config;
  }
} oneExtensionPages;

}  // namespace

// Eight tabs go in and three are expected in the file: the blank, private, bench, extension and
// file: tabs are left out. The active index counts written tabs, so b, second in the window, is 0.
TEST_F(BrowserSession, OnlyWebTabsAreWrittenAndSleepingTabsWriteTheirPendingAddress) {
  services.extensionPages = &oneExtensionPages;
  makeBrowser();
  addBlank();
  auto b = add("http://b.test/");
  b->title.set("Bee");
  auto c = add("https://c.test/");
  auto isPrivate = addBlank(true);
  isPrivate->go("https://private.test/");
  browser->openBenchTab("https://bench.test/");
  add("chrome-extension://abcd/options.html");
  add("file:///tmp/local.html");
  // preset gives the sleeper an address and a title without loading anything, so the file has to
  // take both from what is pending. Index 99 is past the end and puts it last.
  auto sleeper = browser->makeTab(Privacy::normal, Purpose::browsing);
  browser->watch(*sleeper);
  sleeper->preset("https://sleeping.test/later", "Later", std::nullopt);
  browser->adopt(sleeper, 99);
  choose(b);

  browser->session.remember(true);
  auto file = writtenSession();
  ASSERT_TRUE(file);
  auto expected = nlohmann::json::parse(R"({"tabs":[
      {"url":"http://b.test/","title":"Bee"},
      {"url":"https://c.test/","title":""},
      {"url":"https://sleeping.test/later","title":"Later"}],"active":0})");
  // Parsed values are compared, so key order is irrelevant, but an extra key such as a pin or a
  // name would fail.
  EXPECT_EQ(*file, expected);
}

TEST_F(BrowserSession, AWindowOfUnwrittenTabsWritesAnEmptyList) {
  addBlank();
  addBlank(true)->go("https://private.test/");
  browser->session.remember(true);
  auto file = writtenSession();
  ASSERT_TRUE(file);
  EXPECT_TRUE((*file)["tabs"].empty());
}

TEST_F(BrowserSession, AnUnwrittenActiveTabPointsAtItsWrittenNeighbour) {
  // The written list holds just the two web tabs. The private tab at 1 has one written tab before
  // it, which gives 1, the next web tab. The blank tab at 3 has two before it, and since 2 is past
  // the end, 1 is expected.
  struct Case {
    int active;
    int expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}};  // tabs: web, private, web, blank
  for (const auto& c : cases) {
    makeBrowser();
    std::vector<std::shared_ptr<Tab>> t{add("https://a.test/"), addBlank(true), add("https://c.test/"), addBlank()};
    choose(t[static_cast<std::size_t>(c.active)]);
    EXPECT_EQ(browser->session.shape().active, c.expected) << c.active;
  }
}

TEST_F(BrowserSession, RoundTripRestoresPinsNamesAndTheActiveTabOnly) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  auto c = add("https://c.test/");
  browser->tabList.pin(*a);
  b->name.set("Work");
  choose(c);
  browser->session.remember(true);
  // The queue must be drained before a second browser reads the file, or restore could run ahead
  // of the write.
  WriteQueue::shared().flush();

  // A new log makes the counts below cover the restored window alone. It has to be in place before
  // makeBrowser.
  log = std::make_shared<test::FakePage::Log>();
  makeBrowser();
  browser->session.restore();
  ASSERT_EQ(browser->tabList.tabs().size(), 3u);
  auto& t = browser->tabList.tabs();
  EXPECT_EQ(t[0]->pin(), std::optional<std::string>("A"));
  EXPECT_EQ(t[1]->name(), std::optional<std::string>("Work"));
  EXPECT_EQ(t[1]->shownTitle(), "Work");
  EXPECT_EQ(browser->current(), t[2].get());
  EXPECT_EQ(log->built, 1);  // only the active tab is woken
  EXPECT_TRUE(t[0]->isAsleep() && t[1]->isAsleep());
  EXPECT_EQ(log->loads, (std::vector<std::string>{"https://c.test/"}));
}

TEST_F(BrowserSession, TheActiveIndexIsClampedIntoTheRestoredList) {
  // Index -1 selects the first tab and 7 the last of three. In the third document the unusable
  // address is dropped, so two tabs remain and index 2 must end on c, now at position 1.
  struct Case {
    const char* document;
    std::string selected;
    int tabs;
  } cases[] = {
      {R"({"tabs":[{"url":"https://a.test/","title":""},{"url":"https://b.test/","title":""},{"url":"https://c.test/","title":""}],"active":-1})",
       "https://a.test/", 3},
      {R"({"tabs":[{"url":"https://a.test/","title":""},{"url":"https://b.test/","title":""},{"url":"https://c.test/","title":""}],"active":7})",
       "https://c.test/", 3},
      {R"({"tabs":[{"url":"not a url","title":""},{"url":"https://b.test/","title":""},{"url":"https://c.test/","title":""}],"active":2})",
       "https://c.test/", 2},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(AtomicFile::write(sessionFile(), c.document));
    makeBrowser();
    browser->session.restore();
    EXPECT_EQ(static_cast<int>(browser->tabList.tabs().size()), c.tabs);
    ASSERT_TRUE(browser->current());
    EXPECT_EQ(*browser->current()->address(), c.selected);
  }
}

// Restoring keeps the file's order even where a pinned entry follows an unpinned one, unlike
// pinning by hand, which moves the tab into the group.
TEST_F(BrowserSession, TabsComeBackInFileOrderAndAPinnedEntryIsNotMovedToTheFront) {
  const std::string file = R"({"tabs":[{"url":"https://a.test/","title":""},
      {"url":"https://p.test/","title":"","pin":"P"}],"active":0})";
  ASSERT_TRUE(AtomicFile::write(sessionFile(), file));
  browser->session.restore();
  ASSERT_EQ(browser->tabList.tabs().size(), 2u);
  EXPECT_EQ(*browser->tabList.tabs()[0]->address(), "https://a.test/");
  EXPECT_EQ(browser->tabList.tabs()[0]->pin(), std::nullopt);
  EXPECT_EQ(browser->tabList.tabs()[1]->pin(), std::optional<std::string>("P"));
  EXPECT_EQ(*browser->current()->address(), "https://a.test/");

  // A parked space comes back the same way.
  std::string other = "6F1C2A3B-1111-4222-8333-ABCDEFABCDEF";
  ASSERT_TRUE(AtomicFile::write(*Session::url(other), file));
  // unpark hands the tabs back in a record whose active field is a tab id, not an index.
  auto record = browser->session.unpark(other);
  ASSERT_EQ(record.tabs.size(), 2u);
  EXPECT_EQ(*record.tabs[0]->address(), "https://a.test/");
  EXPECT_EQ(record.tabs[1]->pin(), std::optional<std::string>("P"));
  EXPECT_EQ(record.active, record.tabs[0]->id());
}

TEST_F(BrowserSession, AnUnreadableFileIsSetAsideAndTheSpaceStartsWithOneBlankTab) {
  ASSERT_TRUE(AtomicFile::write(sessionFile(), "{ this is not a session"));
  browser->session.restore();
  ASSERT_EQ(browser->tabList.tabs().size(), 1u);
  auto* tab = browser->current();
  ASSERT_TRUE(tab);
  EXPECT_TRUE(tab->isBlank());
  EXPECT_FALSE(std::filesystem::exists(sessionFile()));
  bool aside = false;
  // The name is matched by its beginning because the part after the dash varies.
  for (const auto& e : std::filesystem::directory_iterator(Storage::supportFolder()))
    aside |= e.path().filename().string().rfind("session.unreadable-", 0) == 0;
  EXPECT_TRUE(aside);
  EXPECT_EQ(tab->built(), nullptr);
  clock.advance(1.0);
  EXPECT_NE(tab->built(), nullptr);  // the blank tab's page is ready a moment later
}

TEST_F(BrowserSession, NoFileOrAnEmptyListStartsWithOneBlankTab) {
  browser->session.restore();
  EXPECT_EQ(browser->tabList.tabs().size(), 1u);
  EXPECT_TRUE(browser->current()->isBlank());

  // With an empty list, the index 4 has nothing to point at and must not be used.
  ASSERT_TRUE(AtomicFile::write(sessionFile(), R"({"tabs":[],"active":4})"));
  makeBrowser();
  browser->session.restore();
  EXPECT_EQ(browser->tabList.tabs().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(sessionFile()));  // a readable file stays
}

TEST_F(BrowserSession, ABurstOfSelectionsMakesOneWrite) {
  std::vector<std::shared_ptr<Tab>> t{add("https://a.test/"), add("https://b.test/"), add("https://c.test/")};
  // The save caused by opening the tabs is run off and its file removed, so a file seen later can
  // come only from the selections below.
  choose(t[0]);
  clock.advance(2);  // the opening's save
  WriteQueue::shared().flush();
  std::filesystem::remove(sessionFile());

  browser->tabList.select(*t[1]);
  clock.advance(0.4);
  browser->tabList.select(*t[2]);
  clock.advance(0.4);
  browser->tabList.select(*t[0]);
  // The selections fall at 0, 0.4 and 0.8 s. This step reaches 1.19 s after the first and the next
  // one 1.21 s, so the delay of about 1.2 s runs from the first request and later ones do not push
  // it back.
  clock.advance(0.39);
  EXPECT_FALSE(writtenSession());
  EXPECT_EQ(clock.pendingCount(), 1u);
  clock.advance(0.02);
  auto file = writtenSession();
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)["active"], 0);
  EXPECT_FALSE(browser->session.remembering);

  std::filesystem::remove(sessionFile());
  clock.advance(5);
  EXPECT_FALSE(writtenSession());  // nothing else was asked for
}

TEST_F(BrowserSession, ATitleChangeAloneAsksForNoSave) {
  auto a = add("https://a.test/");
  // Lets the save from opening the tab finish, otherwise remembering would still be true from
  // that.
  clock.advance(2);
  a->title.set("New title");
  EXPECT_FALSE(browser->session.remembering);
}

TEST_F(BrowserSession, AnAddressChangeSchedulesASave) {
  auto a = add("https://a.test/");
  clock.advance(2);
  a->go("https://a.test/next");
  EXPECT_TRUE(browser->session.remembering);
  clock.advance(1.2);
  auto file = writtenSession();
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)["tabs"][0]["url"], "https://a.test/next");
}

TEST_F(BrowserSession, ASynchronousSaveDoesNotStopThePendingOne) {
  auto a = add("https://a.test/");
  choose(a);
  EXPECT_TRUE(browser->session.remembering);
  browser->session.remember(true);
  ASSERT_TRUE(writtenSession());
  // This tab joins after the synchronous write. Finding it in the file later proves that the
  // scheduled save survived and reads the tabs when it fires, not when it was requested.
  auto b = browser->makeTab(Privacy::normal, Purpose::browsing);
  b->preset("https://b.test/", "", std::nullopt);
  browser->adopt(b, 1);  // no second request: the window is already open
  clock.advance(1.2);
  auto file = writtenSession();
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)["tabs"].size(), 2u);
}

TEST_F(BrowserSession, TheDebouncedSaveWritesTheCurrentSpaceAtItsTime) {
  auto a = add("https://a.test/");
  std::string other = "6F1C2A3B-1111-4222-8333-ABCDEFABCDEF";
  // A space switch: the old space is written at once, then the new one becomes current.
  browser->session.remember(true);
  // The order matters: the old space is saved while its id is still current, then the id changes,
  // the list is emptied, and restore finds no file for the new space. The save scheduled by add is
  // still pending and fires under the new id.
  browser->spacesModel.spaceID.set(other);
  browser->session.selectRestored({}, std::nullopt);
  browser->session.restore();
  clock.advance(1.2);
  WriteQueue::shared().flush();
  auto first = AtomicFile::loadJson(sessionFile());
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["tabs"][0]["url"], "https://a.test/");  // never overwritten with the other space
}

TEST_F(BrowserSession, UnparkingBuildsNoPageAndFallsBackToTheFirstTab) {
  std::string other = "6F1C2A3B-1111-4222-8333-ABCDEFABCDEF";
  ASSERT_TRUE(AtomicFile::write(*Session::url(other), R"({"tabs":[{"url":"https://a.test/","title":"A"},
      {"url":"https://b.test/","title":"B"}],"active":9})"));
  // Index 9 falls back to the first tab here, whereas restore brings a too large index down to the
  // last one.
  auto record = browser->session.unpark(other);
  ASSERT_EQ(record.tabs.size(), 2u);
  EXPECT_EQ(record.active, record.tabs[0]->id());
  EXPECT_EQ(log->built, 0);
  // The tabs must use the store of the space they were parked in, not that of the space now shown.
  EXPECT_EQ(record.tabs[0]->configuration()->store->space, std::optional<std::string>(other));
}

TEST_F(BrowserSession, SelectRestoredPicksTheGivenOrFirstTab) {
  // An empty list is accepted and leaves no active id. Without an id the first tab is chosen, and
  // with one the tab that carries it.
  browser->session.selectRestored({}, std::nullopt);
  EXPECT_TRUE(browser->tabList.tabs().empty());
  EXPECT_FALSE(browser->tabList.activeID());
  auto a = browser->makeTab(Privacy::normal, Purpose::browsing);
  auto b = browser->makeTab(Privacy::normal, Purpose::browsing);
  browser->session.selectRestored({a, b}, std::nullopt);
  EXPECT_EQ(browser->current(), a.get());
  browser->session.selectRestored({a, b}, b->id());
  EXPECT_EQ(browser->current(), b.get());
}
