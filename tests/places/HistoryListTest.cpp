#include <glib.h>
#include <gtest/gtest.h>

#include "TempDir.h"
#include "core/InterfaceLanguage.h"
#include "core/ManualClock.h"
#include "places/HistoryList.h"

using namespace tolva;

namespace {

class Panel : public ::testing::Test {
 protected:
  test::TempDir dir;
  ManualClock clock{1.8e9};
  History history{dir / "history.json", clock};
  GTimeZone* utc = g_time_zone_new_utc();
  HistoryList list{history, [this] { return clock.wallNow(); }, utc};
  void TearDown() override { g_time_zone_unref(utc); }
};

}  // namespace

TEST_F(Panel, EmptyTextsAndCounts) {
  list.refresh();
  EXPECT_EQ(list.emptyText(), "Nothing yet.");
  EXPECT_EQ(list.countText(), "0 pages");
  list.setSearchText("   ");
  EXPECT_EQ(list.emptyText(), "Nothing matches.");
  history.record("https://p.example/one", "One");
  list.refresh();
  EXPECT_EQ(list.traces().size(), 1u);  // spaces only list everything
  EXPECT_EQ(list.countText(), "1 page");
  history.record("https://p.example/two", "Two");
  list.setSearchText("TWO");
  EXPECT_EQ(list.countText(), "1 page");
}

TEST_F(Panel, RemovingTheOnlyEntryOfADayRemovesItsCaption) {
  history.record("https://q.example/old", "Old");
  clock.advance(86400 * 2);
  history.record("https://q.example/new", "New");
  list.refresh();
  ASSERT_EQ(list.lines().size(), 4u);
  int changes = 0;
  list.changed.connect([&] { ++changes; });
  list.forget("q.example/old");
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(list.lines().size(), 2u);
  EXPECT_EQ(list.lines()[0].title, "Today");
  EXPECT_EQ(list.lines()[1].id, "q.example/new");
  EXPECT_TRUE(list.lines()[1].first && list.lines()[1].last);
}

TEST_F(Panel, ClearingTheHistoryClosesTheChoices) {
  history.record("https://r.example/a", "A");
  list.refresh();
  list.setClearing(true);
  list.clearHistory([&] { history.clear(); });
  EXPECT_FALSE(list.clearing());
  EXPECT_TRUE(list.lines().empty());
  EXPECT_EQ(list.countText(), "0 pages");
  // The list is not rebuilt behind the panel's back: new visits show on the next refresh.
  history.record("https://r.example/b", "B");
  EXPECT_TRUE(list.lines().empty());
}

TEST_F(Panel, RussianCountsTakeTheirPluralForm) {
  InterfaceLanguage::setChosenCode("ru");
  InterfaceLanguage::applyCode("ru");
  const std::pair<int, const char*> cases[] = {{1, "1 страница"}, {2, "2 страницы"}, {5, "5 страниц"},
                                               {11, "11 страниц"}, {21, "21 страница"}};
  int made = 0;
  for (const auto& [n, text] : cases) {
    while (made < n) history.record("https://s.example/p" + std::to_string(made++), "P");
    list.refresh();
    EXPECT_EQ(list.countText(), text);
  }
  InterfaceLanguage::setChosenCode(std::nullopt);
  InterfaceLanguage::applyCode(std::nullopt);
}
