/*
 * Checks that an icon stored for one host reaches all open tabs of that host, and that a sleeping
 * tab gets it without being built again. The icon goes into the Favicons cache first;
 * Wiring::giveIcon then has the browser's tabs take it, and they read it through CachedIcons.
 */
#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/init.h>

#include <memory>
#include <string>

#include "FakePage.h"
#include "TempDir.h"
#include "app/Wiring.h"
#include "browser/Browser.h"
#include "core/ManualClock.h"
#include "pages/Tab.h"
#include "pages/TabIcons.h"
#include "places/Favicons.h"

using namespace tolva;

namespace {

// The icon cache as the program hands it to the tabs, in the light appearance.
class CachedIcons : public TabIcons {
 public:
  explicit CachedIcons(Favicons& cache) : cache_(cache) {}
  Tab::Icon icon(const std::string& key) const override { return cache_.texture(key); }
  bool dark() const override { return false; }

 private:
  Favicons& cache_;
};

}  // namespace

TEST(IconHandOut, EveryTabOfTheHostGetsTheIconAndASleepingOneStaysAsleep) {
  Gtk::init_gtkmm_internals();
  ManualClock clock;
  auto log = std::make_shared<test::FakePage::Log>();
  test::TempDir folder;
  Favicons cache(folder.path(), clock);
  CachedIcons icons(cache);
  BrowserServices services;
  // Only a pointer is handed over, so the icons and the cache behind them are declared before the
  // browser and are destroyed after it.
  services.tabIcons = &icons;
  Browser browser(test::fakePages(log), services, clock);

  auto awake = browser.openTab("https://leaf.example/a", Focus::background, Placement::atEnd, nullptr);
  auto sleeper = browser.openTab("https://leaf.example/b", Focus::background, Placement::atEnd, nullptr);
  auto other = browser.openTab("https://stem.example/", Focus::background, Placement::atEnd, nullptr);
  sleeper->sleep({});
  ASSERT_TRUE(sleeper->isAsleep());
  ASSERT_EQ(sleeper->built(), nullptr);

  Favicons::Icon icon(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, Favicons::side, Favicons::side), g_object_unref);
  // A new pixbuf holds undefined pixels; this makes it one opaque colour.
  gdk_pixbuf_fill(icon.get(), 0x336699ff);
  cache.accept(icon, "leaf.example", "leaf.example", /*shy=*/true);
  Wiring::giveIcon(browser, "leaf.example");

  EXPECT_TRUE(awake->icon());
  EXPECT_TRUE(sleeper->icon());
  EXPECT_FALSE(other->icon()) << "another host keeps its own";
  EXPECT_TRUE(sleeper->isAsleep()) << "an icon never wakes a tab";
  EXPECT_EQ(sleeper->built(), nullptr);
  // The address stays pending, so the tab still knows what to load when it wakes.
  EXPECT_EQ(sleeper->pending, std::optional<std::string>("https://leaf.example/b"));
}
