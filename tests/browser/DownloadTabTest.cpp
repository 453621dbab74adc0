#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakePage.h"
#include "FreshBrowser.h"
#include "OwnSettings.h"
#include "browser/Browser.h"
#include "core/ManualClock.h"
#include "pages/PageEvents.h"
#include "pages/Tab.h"

using namespace tolva;

namespace {

// What becomes of a tab whose load turned into a download: it goes only when it shows nothing and never
// did, and another tab stays in the window.
struct DownloadTabCase {
  const char* name;
  bool pageFirst;      // the first tab shows a page, so a new tab is one of two
  bool newTabShowed;   // the new tab had shown a page of its own before
  bool goesOnBefore;   // another address is loading in it before the browser gets round to it
  bool closed;
};

class DownloadTab : public ::testing::TestWithParam<DownloadTabCase> {};

TEST_P(DownloadTab, GoesOnlyWhenItWasOpenedJustForTheDownload) {
  const auto& c = GetParam();
  test::OwnSettings world;
  Browser browser{test::fakePages(world.log), BrowserServices{}, world.clock};
  test::beginAfresh(browser, world);
  ASSERT_EQ(browser.tabList.tabs().size(), 1u);
  std::shared_ptr<Tab> tab = browser.tabList.tabs()[0];
  if (c.pageFirst) {
    tab->go("https://home.example/");
    tab = browser.openTab("https://file.example/a.zip", Focus::select, Placement::afterCurrent, nullptr);
  } else {
    tab->go("https://file.example/a.zip");
  }
  if (c.newTabShowed) tab->canGoBack.set(true);
  tab->keepShownPage();
  tab->address.set(c.newTabShowed ? std::optional<std::string>("https://was.example/") : std::nullopt);
  tab->loading.set(false);
  static_cast<PageEvents&>(browser).loadBecameDownload(*tab);  // as the engine reports it
  if (c.goesOnBefore) tab->go("https://next.example/");
  world.clock.advance(0.1);
  EXPECT_EQ(browser.tabWithID(tab->id()) == nullptr, c.closed);
  EXPECT_FALSE(browser.tabList.tabs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadTab,
    ::testing::Values(DownloadTabCase{"NewTabBesideAPage", true, false, false, true},
                      DownloadTabCase{"TheWindowsOnlyTab", false, false, false, false},
                      DownloadTabCase{"ATabThatShowedAPage", true, true, false, false},
                      DownloadTabCase{"ATabThatWentOn", true, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
