/*
 * Checks how edits made on a tab itself start, commit and get dropped, whether they change its
 * address, its name or its pin letter. Address and name edits share one draft and one editing id
 * in tabList, with renamingTab telling them apart. Both end through the same two calls:
 * commitTabAddress stands for Enter and commitTabEdit for a click elsewhere. Loads are counted in
 * the fake pages' log, and saves are detected by deleting the session file and looking for a new
 * one.
 */
#include "BrowserFixture.h"

using namespace tolva;
using test::BrowserFixture;

using BrowserEditing = BrowserFixture;

TEST_F(BrowserEditing, AddressEditOnABlankTabOpensTheMainField) {
  auto blank = addBlank();
  // focusRequest is a running counter, so a request shows as a rise over the earlier value.
  int asked = browser->address.focusRequest();
  browser->tabEditing.editTabAddress(*blank);
  EXPECT_TRUE(browser->address.editing());
  EXPECT_EQ(browser->address.focusRequest(), asked + 1);
  EXPECT_FALSE(browser->tabList.editingTab());
}

TEST_F(BrowserEditing, AddressEditStartsWithTheShortAddress) {
  auto a = add("https://www.kite.test/a/b?q=1");
  browser->tabEditing.editTabAddress(*a);
  EXPECT_EQ(browser->tabList.editingTab(), std::optional<std::string>(a->id()));
  EXPECT_FALSE(browser->tabList.renamingTab());
  EXPECT_EQ(browser->tabList.tabDraft(), "kite.test/a/b");
}

// Enter and a click elsewhere differ in two cases. On an unchanged draft Enter loads it while the
// click does nothing; on a blank one Enter refuses and keeps the edit open while the click ends it
// quietly. Other drafts load either way, as an address or, for two words, as a search.
TEST_F(BrowserEditing, CommitRulesForAnAddress) {
  enum class Via { enter, clickOutside };
  struct Case {
    Via via;
    std::string draft;
    std::optional<std::string> loads;  // none: nothing is loaded
    bool stillEditing;
    bool refused;
  } cases[] = {
      {Via::clickOutside, "kite.test/a/b", std::nullopt, false, false},   // unchanged: no reload
      {Via::enter, "kite.test/a/b", "https://kite.test/a/b", false, false},  // as typed, query dropped
      {Via::enter, "other.test", "https://other.test", false, false},
      {Via::clickOutside, "other.test", "https://other.test", false, false},
      {Via::enter, "two words", "https://search.test/?q=two+words", false, false},
      {Via::enter, "   ", std::nullopt, true, true},
      {Via::clickOutside, "   ", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    makeBrowser();
    auto current = add("https://current.test/");
    auto a = add("https://www.kite.test/a/b?q=1");
    // Leaves the edited tab in the background, so the last check can show that a commit doesn't
    // select it.
    choose(current);
    // Read once both tabs are open, so that only the commit can add to it.
    auto loadsBefore = log->loads.size();
    int refusals = browser->address.refusals();
    browser->tabEditing.editTabAddress(*a);
    // Sets the draft directly, in place of typing into the tab's field.
    browser->tabList.tabDraft.set(c.draft);
    if (c.via == Via::enter) browser->tabEditing.commitTabAddress();
    else browser->tabEditing.commitTabEdit();
    if (c.loads) {
      ASSERT_EQ(log->loads.size(), loadsBefore + 1) << c.draft;
      EXPECT_EQ(log->loads.back(), *c.loads);
      EXPECT_EQ(a->address(), c.loads);
    } else {
      EXPECT_EQ(log->loads.size(), loadsBefore) << c.draft;
    }
    EXPECT_EQ(browser->tabList.editingTab().has_value(), c.stillEditing) << c.draft;
    EXPECT_EQ(browser->address.refusals(), refusals + (c.refused ? 1 : 0)) << c.draft;
    EXPECT_EQ(browser->address.refusalHint().has_value(), c.refused) << c.draft;
    EXPECT_EQ(browser->current(), current.get());  // a background tab loads in the background
  }
}

// The draft is trimmed before it is stored. One with nothing but white space removes the name, so
// the tab shows its page title again.
TEST_F(BrowserEditing, RenamingCommitsATrimmedNameAtOnce) {
  struct Case {
    bool clickOutside;
    std::string draft;
    std::optional<std::string> name;
  } cases[] = {{false, "  Work  ", "Work"}, {true, "Home", "Home"}, {false, " \n ", std::nullopt}};
  for (const auto& c : cases) {
    makeBrowser();
    auto a = add("https://a.test/");
    a->title.set("Page title");
    a->name.set("Old");
    browser->tabList.renameTab(*a);
    EXPECT_EQ(browser->tabList.tabDraft(), "Old");
    browser->tabList.tabDraft.set(c.draft);
    // Without this a file left from an earlier save could pass for the one the commit writes.
    std::filesystem::remove(sessionFile());
    if (c.clickOutside) browser->tabEditing.commitTabEdit();
    else browser->tabEditing.commitTabAddress();
    EXPECT_EQ(a->name(), c.name);
    EXPECT_EQ(a->shownTitle(), c.name.value_or("Page title"));
    EXPECT_FALSE(browser->tabList.editingTab());
    EXPECT_FALSE(browser->tabList.renamingTab());
    auto file = writtenSession();  // at once, without the debounce
    ASSERT_TRUE(file);
    // A removed name leaves no key in the session file, not even an empty one.
    EXPECT_EQ((*file)["tabs"][0].contains("name"), c.name.has_value());
  }
}

TEST_F(BrowserEditing, EscapeTheSwitcherAndSelectionDropTheEdit) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  choose(a);
  browser->tabList.renameTab(*a);
  browser->tabList.tabDraft.set("Dropped");
  // Selecting another tab throws the draft away instead of committing it, so a's name stays unset.
  browser->tabList.select(*b);
  EXPECT_FALSE(browser->tabList.editingTab());
  EXPECT_EQ(browser->tabList.tabDraft(), "");
  EXPECT_FALSE(a->name());

  browser->tabEditing.editTabAddress(*b);
  browser->tabList.endTabEdit();
  EXPECT_FALSE(browser->tabList.editingTab());
  EXPECT_FALSE(browser->tabList.renamingTab());
}

TEST_F(BrowserEditing, ACommitForAClosedTabDoesNothing) {
  // Leaves a second tab in the list, so closing a doesn't bring in a blank replacement and the
  // final count stays 1.
  auto keep = add("https://keep.test/");
  auto a = add("https://a.test/");
  browser->tabEditing.editTabAddress(*a);
  browser->tabList.tabDraft.set("other.test");
  browser->close(*a);
  auto loads = log->loads.size();
  // The edit belonged to a tab that is no longer listed. Both ways of committing have to cope with
  // that and load nothing.
  browser->tabEditing.commitTabAddress();
  browser->tabEditing.commitTabEdit();
  EXPECT_EQ(log->loads.size(), loads);
  EXPECT_EQ(browser->tabList.tabs().size(), 1u);
}

TEST_F(BrowserEditing, ThePinLetterEditSavesWhenItEnds) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  browser->tabList.editPin(*b);
  EXPECT_FALSE(browser->tabList.editingPin());  // not pinned: nothing to edit
  browser->tabList.pin(*a);
  browser->tabList.editPin(*a);
  EXPECT_EQ(browser->tabList.editingPin(), std::optional<std::string>(a->id()));
  // Only the first letter is kept, in upper case, so xyz gives X. The blank label after it is
  // ignored, so a pinned tab doesn't lose its letter.
  a->setPinLabel("xyz");
  a->setPinLabel("  ");
  EXPECT_EQ(a->pin(), std::optional<std::string>("X"));
  std::filesystem::remove(sessionFile());
  browser->tabList.endPinEdit();
  EXPECT_FALSE(browser->tabList.editingPin());
  auto file = writtenSession();
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)["tabs"][0]["pin"], "X");
  std::filesystem::remove(sessionFile());
  browser->tabList.endPinEdit();  // no edit open: no save
  EXPECT_FALSE(writtenSession());
}
