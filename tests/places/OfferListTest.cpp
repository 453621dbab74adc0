#include <gtest/gtest.h>

#include "TempDir.h"
#include "core/ManualClock.h"
#include "places/History.h"
#include "places/Offers.h"

using namespace tolva;
using Kind = Suggestion::Kind;

namespace {

class OfferList : public ::testing::Test {
 protected:
  test::TempDir dir;
  ManualClock clock{1.8e9};
  History history{dir / "history.json", clock};
  Offers::SearchOffer search = [](const std::string& typed) -> std::optional<Suggestion> {
    return Suggestion{typed, "Engine", "https://search.example/?q=" + typed, Kind::search, {}};
  };
};

}  // namespace

TEST_F(OfferList, AddressesGetNoSearchOfferAndSearchesEndWithOne) {
  history.record("https://arbor.example/trees", "Trees");
  auto address = Offers::forTyped(history, "arbor.example", search);
  for (const auto& o : address.list) EXPECT_NE(o.kind, Kind::search);
  auto words = Offers::forTyped(history, "arbor trees", search);
  ASSERT_FALSE(words.list.empty());
  EXPECT_EQ(words.list.back().kind, Kind::search);
  EXPECT_EQ(words.list.back().key, "arbor trees");
  EXPECT_FALSE(words.ending);
  auto blank = Offers::forTyped(history, " \t ", search);
  EXPECT_TRUE(blank.list.empty());
  EXPECT_FALSE(blank.ending);
  EXPECT_FALSE(blank.picked);
}

TEST_F(OfferList, CompletionFromHistoryOnlyAndNeverAfterBackspace) {
  history.record("https://arbor.example/trees", "Trees");
  auto typed = Offers::forTyped(history, "Arb", search);
  EXPECT_EQ(typed.ending, "or.example");
  EXPECT_EQ(typed.fieldText("Arb"), "Arbor.example");
  EXPECT_FALSE(Offers::forTyped(history, "Arb", search, /*afterDeletion=*/true).ending);
  EXPECT_FALSE(Offers::forTyped(history, "a", search).ending);
  EXPECT_FALSE(Offers::forTyped(history, " arb", search).ending);
  typed.picked = 1;
  EXPECT_EQ(typed.fieldText("Arb"), typed.list[1].key);
}

TEST_F(OfferList, TabSwitcher) {
  std::vector<Offers::TabInfo> tabs;
  for (int i = 0; i < 9; ++i)
    tabs.push_back({"t" + std::to_string(i), "Tab " + std::to_string(i), "https://site" + std::to_string(i) + ".example/",
                    static_cast<double>(i % 3)});
  tabs.push_back({"blank", "New Tab", std::nullopt, 100});
  auto all = Offers::forSwitcher(tabs, std::string("t8"), "");
  ASSERT_EQ(all.list.size(), 6u);
  EXPECT_EQ(all.picked, 0);
  // Most recently active first; equal times keep list order; the active and blank tabs are left out.
  std::vector<std::string> ids;
  for (const auto& o : all.list) ids.push_back(*o.tab);
  EXPECT_EQ(ids, (std::vector<std::string>{"t2", "t5", "t1", "t4", "t7", "t0"}));
  EXPECT_EQ(all.list[0].kind, Kind::open);
  EXPECT_EQ(all.list[0].title, "site2.example");
  EXPECT_EQ(Offers::forSwitcher(tabs, std::string("t8"), "TAB ").list.size(), 3u);
  EXPECT_EQ(Offers::forSwitcher(tabs, std::string("t8"), "site3").list.size(), 1u);
  auto none = Offers::forSwitcher({tabs[0]}, std::string("t0"), "");
  EXPECT_TRUE(none.list.empty());
  EXPECT_FALSE(none.picked);
}

TEST(OfferSteps, ArrowsWrapThroughTheTypedText) {
  EXPECT_EQ(Offers::step(std::nullopt, 0, 1), std::nullopt);
  EXPECT_EQ(Offers::step(std::nullopt, 3, 1), 0);
  EXPECT_EQ(Offers::step(std::nullopt, 3, -1), 2);
  EXPECT_EQ(Offers::step(0, 3, 1), 1);
  EXPECT_EQ(Offers::step(2, 3, 1), std::nullopt);
  EXPECT_EQ(Offers::step(0, 3, -1), std::nullopt);
}
