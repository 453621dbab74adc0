#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakePage.h"
#include "OwnSettings.h"
#include "browser/BookmarkOpening.h"
#include "browser/Browser.h"
#include "core/ManualClock.h"
#include "core/Session.h"
#include "pages/Tab.h"

using namespace tolva;

namespace {

// A browser with fake pages and one tab on a page; no window.
struct Opening : ::testing::Test, test::OwnSettings {
  Browser browser{test::fakePages(log), BrowserServices{}, clock};

  Opening() {
    browser.spacesModel.spacesFolder = dir.path();
    browser.attachPreferences(prefs);
    browser.beginSpaces();
    std::error_code ec;  // no saved tabs from an earlier case of this process
    std::filesystem::remove(*Session::url(Space::defaultID), ec);
    browser.restoreSession();
    browser.tabList.tabs()[0]->go("https://a.example/");
  }
  std::vector<std::string> addresses() const {
    std::vector<std::string> out;
    for (const auto& t : browser.tabList.tabs()) out.push_back(t->address().value_or(""));
    return out;
  }
  std::string active() const { return browser.current() ? browser.current()->address().value_or("") : ""; }
};

}  // namespace

TEST_F(Opening, TheCurrentTabUnlessANewOneIsAskedFor) {
  EXPECT_TRUE(BookmarkOpening::open(browser, "https://b.example/", false));
  EXPECT_EQ(addresses(), (std::vector<std::string>{"https://b.example/"}));
  EXPECT_TRUE(BookmarkOpening::open(browser, "https://c.example/", true));
  EXPECT_EQ(addresses(), (std::vector<std::string>{"https://b.example/", "https://c.example/"}));
  EXPECT_EQ(active(), "https://c.example/");
}

TEST_F(Opening, ANewTabWhenNoneIsCurrent) {
  // The last tab's close leaves a fresh one; a list with no tab at all is what a closed space leaves.
  browser.tabList.tabs.set({});
  ASSERT_EQ(browser.current(), nullptr);
  EXPECT_TRUE(BookmarkOpening::open(browser, "https://d.example/", false));
  EXPECT_EQ(active(), "https://d.example/");
}

TEST_F(Opening, AddressesThatMayNotBeOpenedLoadNothing) {
  for (const char* url : {"javascript:alert(1)", "data:text/html,<b>x</b>", "vbscript:x", "custom-app://thing", ""}) {
    EXPECT_FALSE(BookmarkOpening::open(browser, url, false)) << url;
    EXPECT_FALSE(BookmarkOpening::open(browser, url, true)) << url;
  }
  EXPECT_EQ(addresses(), (std::vector<std::string>{"https://a.example/"}));
}
