#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakePage.h"
#include "OwnSettings.h"
#include "TempDir.h"
#include "browser/Browser.h"
#include "browser/extension_models/BrowserExtensionTab.h"
#include "browser/extension_models/ExtensionTabAdapters.h"
#include "core/ManualClock.h"
#include "core/Session.h"
#include "extensions/engine/ExtensionTabsObserver.h"
#include "pages/Tab.h"

using namespace tolva;

namespace {

// What the engine is told, one line each, tabs named by their address's host.
struct Told : ExtensionTabsObserver {
  std::vector<std::string> lines;
  std::map<ExtensionTab*, std::string> names;  // a tab the browser closed is gone when it is told closed
  std::string name(ExtensionTab& tab) {
    auto t = static_cast<BrowserExtensionTab&>(tab).tab();
    if (!t) return names.count(&tab) ? names[&tab] : "gone";
    auto url = t->address().value_or("blank");
    auto start = url.find("://");
    return names[&tab] = start == std::string::npos ? url : url.substr(start + 3, url.find('/', start + 3) - start - 3);
  }
  void didOpenWindow(ExtensionWindow&) override { lines.push_back("window opened"); }
  void didCloseWindow(ExtensionWindow&) override { lines.push_back("window closed"); }
  void didFocusWindow(ExtensionWindow*) override { lines.push_back("focus"); }
  void didOpenTab(ExtensionTab& tab) override { lines.push_back("open " + name(tab)); }
  void didCloseTab(ExtensionTab& tab, bool closing) override {
    lines.push_back("close " + name(tab) + (closing ? " with window" : ""));
  }
  void didReplaceTab(ExtensionTab& added, ExtensionTab& removed) override {
    lines.push_back("replace " + name(removed) + " by " + name(added));
  }
  void didMoveTab(ExtensionTab& tab, std::size_t from, ExtensionWindow&) override {
    lines.push_back("move " + name(tab) + " from " + std::to_string(from));
  }
  void didActivateTab(ExtensionTab& tab, ExtensionTab* previous) override {
    lines.push_back("activate " + name(tab) + (previous ? " after " + name(*previous) : ""));
  }
  void didChangeTabProperties(ExtensionTab& tab, unsigned changes) override {
    lines.push_back("change " + name(tab) + " " + std::to_string(changes));
  }
  std::vector<std::string> take() { return std::exchange(lines, {}); }
};

struct Adapters : ::testing::Test, test::OwnSettings {
  Browser browser{test::fakePages(log), BrowserServices{}, clock};
  Told told;
  bool privateAllowed = false;
  std::unique_ptr<ExtensionTabAdapters> adapters;
  std::map<std::string, std::shared_ptr<Tab>> made;

  Adapters() {
    browser.spacesModel.spacesFolder = dir.path();
    browser.attachPreferences(prefs);
    browser.spaces.begin();
    std::error_code ec;
    std::filesystem::remove(*Session::url(Space::defaultID), ec);
    browser.session.restore();
    browser.tabList.tabs()[0]->go("https://first.test/");
    adapters = std::make_unique<ExtensionTabAdapters>(browser, told, [this] { return privateAllowed; });
  }
  // Tabs by one-letter names ("p" and "q" private), made once and kept.
  std::vector<std::shared_ptr<Tab>> tabs(const std::string& names) {
    std::vector<std::shared_ptr<Tab>> out;
    for (char c : names) {
      auto& tab = made[std::string(1, c)];
      if (!tab) {
        tab = browser.makeTab(c == 'p' || c == 'q' ? Privacy::isPrivate : Privacy::normal, Purpose::browsing);
        tab->go(std::string("https://") + c + ".test/");
      }
      out.push_back(tab);
    }
    return out;
  }
};

// The engine's tab list follows the browser's: gone tabs first, then new ones, then every tab whose place
// among the tabs present before and after changed, with its old index.
TEST_F(Adapters, SyncReportsClosesOpensAndMovesInOrder) {
  struct Case {
    const char* what;
    const char* before;
    const char* after;
    std::vector<std::string> told;
  } cases[] = {
      {"nothing changed", "abc", "abc", {}},
      {"a space switch: all closed, then all opened, no moves", "abc", "de",
       {"close a.test", "close b.test", "close c.test", "open d.test", "open e.test"}},
      {"the first of five dragged to the fourth place", "abcde", "bcdae",
       {"move a.test from 0", "move b.test from 1", "move c.test from 2", "move d.test from 3"}},
      {"a tab appears in the middle", "ab", "acb", {"open c.test"}},
      {"a tab goes from the middle", "abc", "ac", {"close b.test"}},
      {"two swap while one goes and one comes", "abcd", "ecba",
       {"close d.test", "open e.test", "move a.test from 0", "move c.test from 2"}},
      {"private tabs are not shown", "apb", "pqab", {}},
  };
  for (const auto& c : cases) {
    adapters->syncTabs(tabs(c.before));
    told.take();
    adapters->syncTabs(tabs(c.after));
    EXPECT_EQ(told.take(), c.told) << c.what;
    adapters->syncTabs({});
    told.take();
  }
}

TEST_F(Adapters, AdaptersLastWhileTheTabIsOpenAndPrivateTabsNeedLeave) {
  auto list = tabs("ab");
  adapters->syncTabs(list);
  auto* first = &adapters->adapter(*list[0]);
  adapters->syncTabs(tabs("ba"));
  EXPECT_EQ(&adapters->adapter(*list[0]), first) << "the same object while the tab stays";
  adapters->syncTabs(tabs("b"));
  adapters->syncTabs(tabs("ab"));
  told.take();
  EXPECT_FALSE(adapters->visible(*tabs("p")[0]));
  privateAllowed = true;
  EXPECT_TRUE(adapters->visible(*tabs("p")[0]));
  adapters->syncTabs(tabs("apb"));
  EXPECT_EQ(told.take(), (std::vector<std::string>{"open p.test"}));
}

// Through the browser itself: changes are told once per turn of the loop, a new selected tab opened
// before it is activated, and only the four watched properties, each when it really changed.
TEST_F(Adapters, TheBrowsersOwnChangesAreToldInOrder) {
  adapters->start();
  EXPECT_EQ(told.take(), (std::vector<std::string>{"window opened", "open first.test", "activate first.test"}));

  browser.openTab("https://second.test/", Focus::select, Placement::afterCurrent, nullptr);
  EXPECT_TRUE(told.lines.empty()) << "nothing before the loop turns";
  clock.advance(0);
  EXPECT_EQ(told.take(), (std::vector<std::string>{"open second.test", "activate second.test after first.test"}));

  Tab& second = *browser.current();
  second.title.set("Second");
  second.title.set("Second");
  second.loading.set(true);
  second.loading.set(false);
  browser.tabList.pin(second);  // to the front, as the pinned group comes first
  clock.advance(0);
  EXPECT_EQ(told.take(), (std::vector<std::string>{"change second.test 128", "change second.test 2",
                                                   "change second.test 2", "change second.test 8",
                                                   "move first.test from 0", "move second.test from 1"}));
  second.pin.set(std::string("X"));  // a new label is no change
  browser.tabList.unpin(second);     // stays first: the start of the unpinned tabs
  clock.advance(0);
  EXPECT_EQ(told.take(), (std::vector<std::string>{"change second.test 8"}));

  browser.close(second);
  clock.advance(0);
  EXPECT_EQ(told.take(), (std::vector<std::string>{"close second.test", "activate first.test"}));

  adapters.reset();
  EXPECT_EQ(told.take(), (std::vector<std::string>{"close first.test with window", "window closed"}));
}

// A tab rebuilt in place (crossing between web and extension pages) is one replacement where it stood, not
// a close and an open; the replacement is the active tab as the old one was.
TEST_F(Adapters, ATabRebuiltInPlaceIsToldAsAReplacement) {
  adapters->start();
  browser.openTab("https://second.test/", Focus::select, Placement::afterCurrent, nullptr);
  clock.advance(0);
  told.take();
  Tab& second = *browser.current();
  auto rebuilt = browser.makeTab(Privacy::normal, Purpose::browsing);
  rebuilt->go("https://rebuilt.test/");
  browser.replaceTab(second, rebuilt);
  clock.advance(0);
  EXPECT_EQ(told.take(), (std::vector<std::string>{"replace second.test by rebuilt.test",
                                                   "activate rebuilt.test"}));
  EXPECT_EQ(adapters->order().size(), 2u);
  EXPECT_EQ(adapters->order()[1], rebuilt->id());
  // A plain close afterwards is still a close.
  browser.close(*rebuilt);
  clock.advance(0);
  EXPECT_EQ(told.take(), (std::vector<std::string>{"close rebuilt.test", "activate first.test"}));
}

}  // namespace
