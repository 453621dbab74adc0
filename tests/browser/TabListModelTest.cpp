// The tab list on its own: no browser, no window, no pages.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CaseName.h"
#include "browser/TabListModel.h"
#include "core/ManualClock.h"
#include "pages/Tab.h"

using namespace tolva;

namespace {

// What the list told its owner, in order.
struct Told : TabListModel::Delegate {
  // Calls are kept as short words, so a test can compare kind, number and order in one go.
  std::vector<std::string> calls;
  // The flag is false when the tab being selected is already the active one.
  void selecting(Tab&, bool changes) override { calls.push_back(changes ? "selecting" : "selecting same"); }
  void selected(Tab&) override { calls.push_back("selected"); }
  void activeChanged(const std::optional<std::string>&) override { calls.push_back("active"); }
  void sessionChanged(bool now) override { calls.push_back(now ? "save now" : "save soon"); }
};

// A list written as letters, one tab each: an upper-case letter is pinned (with that letter as its label),
// a lower-case one is not. Each tab's address names its letter.
struct Strip {
  // Declared before the list, so it is destroyed after the list and the tabs held in it.
  ManualClock clock;
  TabListModel list;
  std::map<std::string, char> letterOf;  // tab id → its letter, lower case

  explicit Strip(const std::string& letters) : Strip(letters, nullptr) {}
  Strip(const std::string& letters, TabListModel::Delegate* delegate)
      : list(delegate ? TabListModel(*delegate) : TabListModel()) {
    TabListModel::TabList tabs;
    for (char c : letters) {
      auto tab = make(c);
      tabs.push_back(tab);
    }
    // The tabs are set directly instead of being inserted one by one. No tab becomes active and
    // the delegate hears nothing, so tests start with an empty record and choose the active tab
    // themselves.
    list.tabs.set(std::move(tabs));
  }

  // Builds a tab without adding it to the list; the caller decides whether and how it goes in.
  std::shared_ptr<Tab> make(char c) {
    auto tab = std::make_shared<Tab>(Privacy::normal, Purpose::browsing, nullptr, clock);
    // The cast is needed because tolower is undefined for a negative char.
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    tab->preset(std::string("https://www.") + lower + "site.test/", std::string(1, lower), std::nullopt);
    if (std::isupper(static_cast<unsigned char>(c))) tab->pin.set(std::string(1, c));
    letterOf[tab->id()] = lower;
    return tab;
  }

  // Accepts either case, so a pinned tab is found by 'a' as well as by 'A'. A tab not created by
  // make has no letter: looking it up in the map adds a zero entry, which matches no letter asked
  // for.
  Tab& tab(char c) {
    for (const auto& t : list.tabs())
      if (letterOf[t->id()] == std::tolower(static_cast<unsigned char>(c))) return *t;
    throw std::runtime_error(std::string("no tab ") + c);
  }

  // The list as letters, upper case for the pinned ones.
  std::string shown() {
    // The case comes from the pin the tab has now, not from the letter it was created with, so
    // pinning and unpinning become visible.
    std::string out;
    for (const auto& t : list.tabs()) {
      char c = letterOf[t->id()];
      out += t->pin() ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    }
    return out;
  }

  std::string active() {
    auto* cur = list.current();
    return cur ? std::string(1, letterOf[cur->id()]) : std::string("none");
  }
};

}  // namespace

// ---- Ordering around the pinned group ----------------------------------------------------------------

struct MoveCase {
  const char* start;
  char tab;
  // The index the tab has after the move, counted with the tab already taken out of its old place:
  // 'c' to 4 in "ABcde" gives "ABdec".
  int to;
  const char* after;
};

// Supplies the text for failure messages, and the suite below also builds its case names from it.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.start << " " << c.tab << " to " << c.to << " " << c.after; }

struct TabListMoving : ::testing::TestWithParam<MoveCase> {};

TEST_P(TabListMoving, KeepsThePinnedGroupWhole) {
  const auto& c = GetParam();
  Told told;
  Strip strip(c.start, &told);
  strip.list.move(strip.tab(c.tab), c.to);
  EXPECT_EQ(strip.shown(), c.after);
  // Every refused or pointless move has the same text before and after, so the table needs no
  // separate flag. Such a move must not ask for a save either.
  bool moved = std::string(c.start) != c.after;
  EXPECT_EQ(told.calls, moved ? std::vector<std::string>{"save soon"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, TabListMoving,
    ::testing::Values(MoveCase{"ABcde", 'c', 4, "ABdec"},  // to the end
                      MoveCase{"ABcde", 'e', 2, "ABecd"},  // to the first unpinned place
                      MoveCase{"ABcde", 'd', 1, "ABcde"},  // into the pinned group: refused
                      MoveCase{"ABcde", 'A', 1, "BAcde"},  // within the pinned group
                      MoveCase{"ABcde", 'B', 2, "ABcde"},  // out of the pinned group: refused
                      MoveCase{"ABcde", 'd', -1, "ABcde"},  // before the start
                      MoveCase{"ABcde", 'd', 5, "ABcde"},   // past the end
                      MoveCase{"ABcde", 'd', 3, "ABcde"},   // where it is
                      MoveCase{"abc", 'c', 0, "cab"}),      // no pinned group
    [](const auto& info) { return test::caseName(info.index, ::testing::PrintToString(info.param)); });

struct PinCase {
  const char* start;
  char tab;
  bool pin;  // else unpin
  const char* after;
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.start << (c.pin ? " pin " : " unpin ") << c.tab << " " << c.after; }

struct TabListPinning : ::testing::TestWithParam<PinCase> {};

// Pinning puts the tab at the end of the pinned group and unpinning puts it right behind the
// group, so the boundary shifts by one without splitting it. Unpinning 'A' in "ABcde" leaves B as
// the whole group and gives "Bacde".
TEST_P(TabListPinning, PlacesAtTheBoundary) {
  const auto& c = GetParam();
  Told told;
  Strip strip(c.start, &told);
  if (c.pin)
    strip.list.pin(strip.tab(c.tab));
  else
    strip.list.unpin(strip.tab(c.tab));
  EXPECT_EQ(strip.shown(), c.after);
  // A save is requested at once even when the order stays the same, and also when the tab was
  // pinned already.
  EXPECT_EQ(told.calls, std::vector<std::string>{"save now"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, TabListPinning,
    ::testing::Values(PinCase{"ABcde", 'd', true, "ABDce"},   // joins the end of the group
                      PinCase{"ABcde", 'c', true, "ABCde"},   // already at the boundary
                      PinCase{"abc", 'c', true, "Cab"},       // starts the group
                      PinCase{"ABcde", 'B', true, "ABcde"},   // already pinned
                      PinCase{"ABcde", 'A', false, "Bacde"},  // leaves to the first unpinned place
                      PinCase{"ABcde", 'B', false, "Abcde"},  // already at the boundary
                      PinCase{"Ab", 'A', false, "ab"}),
    [](const auto& info) { return test::caseName(info.index, ::testing::PrintToString(info.param)); });

TEST(TabListPin, LabelComesFromTheHostWithoutWww) {
  Strip strip("ab");
  strip.list.pin(strip.tab('b'));
  EXPECT_EQ(strip.tab('b').pin(), std::optional<std::string>("B"));
  // Created without the helper, since that would give the tab an address and so a letter for the
  // label.
  auto bare = std::make_shared<Tab>(Privacy::normal, Purpose::browsing, nullptr, strip.clock);
  strip.list.insert(bare);
  strip.list.pin(*bare);
  EXPECT_EQ(bare->pin(), std::optional<std::string>("\u2022"));  // no address, no letter
}

TEST(TabListPin, UnpinningEndsTheLabelEdit) {
  Strip strip("Ab");
  // The request for an unpinned tab is ignored without an error, leaving no edit open.
  strip.list.editPin(strip.tab('b'));
  EXPECT_EQ(strip.list.editingPin(), std::nullopt);  // only a pinned tab has a label to edit
  strip.list.editPin(strip.tab('a'));
  EXPECT_EQ(strip.list.editingPin(), std::optional<std::string>(strip.tab('a').id()));
  strip.list.unpin(strip.tab('a'));
  EXPECT_EQ(strip.list.editingPin(), std::nullopt);
}

// ---- Inserting --------------------------------------------------------------------------------------

struct InsertionCase {
  const char* start;
  // Without a value no tab is active, and the new tab's place is then the end of the list.
  std::optional<char> active;
  int index;
};

void PrintTo(const InsertionCase& c, std::ostream* os) {
  *os << c.start << " active " << (c.active ? std::string(1, *c.active) : "none") << " at " << c.index;
}

struct TabListInsertion : ::testing::TestWithParam<InsertionCase> {};

TEST_P(TabListInsertion, OpensAfterTheActiveTabOutsideThePinnedGroup) {
  const auto& c = GetParam();
  Strip strip(c.start);
  if (c.active) strip.list.activeID.set(strip.tab(*c.active).id());
  // The place is one past the active tab, but not before the end of the pinned group. With 'c'
  // active at 2 the answer is 3; with 'A' active at 0, one past would be 1, inside the group of
  // two, so the answer is 2.
  EXPECT_EQ(strip.list.insertionIndex(), c.index);
}

INSTANTIATE_TEST_SUITE_P(Table, TabListInsertion,
                         ::testing::Values(InsertionCase{"ABcde", 'c', 3}, InsertionCase{"ABcde", 'e', 5},
                                           InsertionCase{"ABcde", 'A', 2},  // after the group, not inside it
                                           InsertionCase{"ABcde", std::nullopt, 5}, InsertionCase{"", std::nullopt, 0}),
                         [](const auto& info) { return test::caseName(info.index, ::testing::PrintToString(info.param)); });

TEST(TabListInsert, AppendsAndActivatesOnlyTheFirst) {
  Told told;
  Strip strip("", &told);
  auto a = strip.make('a'), b = strip.make('b');
  strip.list.insert(a);
  strip.list.insert(b);
  EXPECT_EQ(strip.shown(), "ab");
  EXPECT_EQ(strip.active(), "a");
  // Inserting the second tab adds no call. The first is activated without the selecting and
  // selected calls that a selection makes, and neither insertion asks for a save.
  EXPECT_EQ(told.calls, std::vector<std::string>{"active"});
}

// ---- Selecting ----------------------------------------------------------------------------------------

struct CycleCase {
  char from;
  // May be negative or larger than the number of tabs. From 'c' at 2, a step of 5 gives 7, which
  // wraps to 3 among four tabs, so 'd'. From 'b' at 1, a step of -6 gives -5, which also has to
  // land on 3; the remainder operator alone would yield -1.
  int step;
  char to;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.from << " by " << c.step << " to " << c.to; }

struct TabListCycling : ::testing::TestWithParam<CycleCase> {};

TEST_P(TabListCycling, WrapsAtBothEnds) {
  const auto& c = GetParam();
  Strip strip("Abcd");
  strip.list.activeID.set(strip.tab(c.from).id());
  strip.list.cycleTabs(c.step);
  EXPECT_EQ(strip.active(), std::string(1, c.to));
}

INSTANTIATE_TEST_SUITE_P(Table, TabListCycling,
                         ::testing::Values(CycleCase{'a', 1, 'b'}, CycleCase{'d', 1, 'a'}, CycleCase{'a', -1, 'd'},
                                           CycleCase{'c', 5, 'd'}, CycleCase{'b', -6, 'd'}, CycleCase{'b', 4, 'b'}),
                         [](const auto& info) { return test::caseName(info.index, ::testing::PrintToString(info.param)); });

// The two guards are tested apart: the first list has an active tab but nowhere to go, the second
// has enough tabs but no starting point.
TEST(TabListCycle, NeedsTwoTabsAndAnActiveOne) {
  Strip one("a");
  one.list.activeID.set(one.tab('a').id());
  one.list.cycleTabs(1);
  EXPECT_EQ(one.active(), "a");
  Strip none("abc");
  none.list.cycleTabs(1);
  EXPECT_EQ(none.active(), "none");
}

struct IndexCase {
  int index;
  const char* active;
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.index << " " << c.active; }

struct TabListSelectingByIndex : ::testing::TestWithParam<IndexCase> {};

TEST_P(TabListSelectingByIndex, IgnoresIndexesOutOfTheList) {
  const auto& c = GetParam();
  Told told;
  Strip strip("Abc", &told);
  strip.list.activeID.set(strip.tab('b').id());
  // Setting the active id above is itself reported, so the record is emptied before the call under
  // test.
  told.calls.clear();
  strip.list.selectTab(c.index);
  EXPECT_EQ(strip.active(), c.active);
  // Index 1 is the tab already active. It still counts as inside: the active tab stays the same,
  // but the owner has to hear of the selection.
  bool inside = c.index >= 0 && c.index < 3;
  EXPECT_EQ(told.calls.empty(), !inside);
}

INSTANTIATE_TEST_SUITE_P(Table, TabListSelectingByIndex,
                         ::testing::Values(IndexCase{0, "a"}, IndexCase{2, "c"}, IndexCase{1, "b"}, IndexCase{3, "b"},
                                           IndexCase{-1, "b"}, IndexCase{100, "b"}),
                         [](const auto& info) { return test::caseName(info.index, ::testing::PrintToString(info.param)); });

TEST(TabListSelect, TellsTheOwnerAroundTheChangeAndEndsTheEdit) {
  Told told;
  Strip strip("abc", &told);
  strip.list.activeID.set(strip.tab('a').id());
  // Opens a rename, so there is a pending edit for the selection to end.
  strip.list.renameTab(strip.tab('a'));
  EXPECT_TRUE(strip.list.renamingTab());
  told.calls.clear();

  strip.list.select(strip.tab('c'));
  EXPECT_EQ(strip.active(), "c");
  // The owner hears before the active id changes and again once it has, with the change itself
  // reported in between. Code that acts on the outgoing tab depends on this order.
  EXPECT_EQ(told.calls, (std::vector<std::string>{"selecting", "active", "selected"}));
  // Moving to another tab clears the edited tab, the renaming flag and the draft text together.
  EXPECT_EQ(strip.list.editingTab(), std::nullopt);
  EXPECT_FALSE(strip.list.renamingTab());
  EXPECT_EQ(strip.list.tabDraft(), "");

  told.calls.clear();
  strip.list.select(strip.tab('c'));  // the active tab again: nothing changes hands
  EXPECT_EQ(told.calls, std::vector<std::string>{"selecting same"});
}

// The end of an edit may be signalled when none is open, and that must not cause a save.
TEST(TabListPinEdit, EndingSavesOnlyAnEditThatWasOpen) {
  Told told;
  Strip strip("Ab", &told);
  strip.list.endPinEdit();
  EXPECT_TRUE(told.calls.empty());
  strip.list.editPin(strip.tab('a'));
  strip.list.endPinEdit();
  EXPECT_EQ(strip.list.editingPin(), std::nullopt);
  EXPECT_EQ(told.calls, std::vector<std::string>{"save now"});
}

// ---- Closed tabs --------------------------------------------------------------------------------------

TEST(TabListClosed, KeepsTheNewestTwelveOldestFirst) {
  Strip strip("");
  // Three more than the limit of twelve, so fifteen tabs are closed, numbered 0 to 14, and 0, 1
  // and 2 have to drop out.
  const int closing = static_cast<int>(TabListModel::closedLimit) + 3;
  for (int i = 0; i < closing; ++i) {
    auto tab = strip.make('a');
    // Replaces the address the helper gave, so each closed tab can be told apart by its number.
    tab->preset("https://site.test/" + std::to_string(i), "page " + std::to_string(i), std::nullopt);
    strip.list.rememberClosed(*tab, i);
  }
  const auto& kept = strip.list.closedTabs();
  ASSERT_EQ(kept.size(), TabListModel::closedLimit);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // The list runs from oldest to newest, so its first entry is number 3 and its last is 14.
    EXPECT_EQ(kept[i].url, "https://site.test/" + std::to_string(i + 3));
    EXPECT_EQ(kept[i].index, static_cast<int>(i + 3));
  }
  // This index counts from the other end of the stored list: 0 is the last entry and 11 the first.
  // An index outside 0 to 11 gives nothing.
  EXPECT_EQ(strip.list.closed(0)->url, "https://site.test/14");  // the menu lists the newest first
  EXPECT_EQ(strip.list.closed(11)->url, "https://site.test/3");
  EXPECT_EQ(strip.list.closed(12), std::nullopt);
  EXPECT_EQ(strip.list.closed(-1), std::nullopt);
}

// The private tab has an address and the other one is not private, so each is left out for a
// single reason.
TEST(TabListClosed, SkipsPrivateTabsAndTabsWithoutAnAddress) {
  Strip strip("");
  auto shy = std::make_shared<Tab>(Privacy::isPrivate, Purpose::browsing, nullptr, strip.clock);
  shy->preset("https://shy.test/", "shy", std::nullopt);
  auto blank = std::make_shared<Tab>(Privacy::normal, Purpose::browsing, nullptr, strip.clock);
  strip.list.rememberClosed(*shy, 0);
  strip.list.rememberClosed(*blank, 0);
  EXPECT_TRUE(strip.list.closedTabs().empty());
}

TEST(TabListClosed, TakingOneOutLeavesTheOthersInOrder) {
  Strip strip("abc");
  // Remembering a tab does not take it out of the list, which is why 'b' can still be looked up
  // below.
  for (char c : std::string("abc")) strip.list.rememberClosed(strip.tab(c), 0);
  auto middle = strip.list.closed(1);
  ASSERT_TRUE(middle);
  EXPECT_NE(middle->id, strip.tab('b').id());  // a closed tab gets an identity of its own
  // Entries are taken by id and not by position, and the entry is handed back as it is removed.
  // Asking again with the same id finds nothing.
  auto taken = strip.list.takeClosed(middle->id);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->url, "https://www.bsite.test/");
  ASSERT_EQ(strip.list.closedTabs().size(), 2u);
  EXPECT_EQ(strip.list.closedTabs()[0].url, "https://www.asite.test/");
  EXPECT_EQ(strip.list.closedTabs()[1].url, "https://www.csite.test/");
  EXPECT_EQ(strip.list.takeClosed(middle->id), std::nullopt);
}
