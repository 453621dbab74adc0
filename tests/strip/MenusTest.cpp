/*
 * Drives the tab menu, the space menu, the in-place tab fields, the new-space card and the
 * navigation buttons against a real Browser over fake pages, without any window. A fixture builds
 * that browser for each test with stubbed addresses and restores a session with nothing saved, so
 * a test starts from one blank tab. Tests then call the menu functions directly with plain values
 * and check either the rows returned or the state the browser was left in. Most steps build on the
 * ones before them within a test, so their order matters.
 */
#include <gtest/gtest.h>

#include "FakePage.h"
#include "OwnSettings.h"
#include "StubAddresses.h"
#include "TempDir.h"
#include "browser/Browser.h"
#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"
#include "core/ManualClock.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "pages/Tab.h"
#include "strip/NavigationButtons.h"
#include "strip/NewSpaceCard.h"
#include "strip/PinField.h"
#include "strip/SpaceDot.h"
#include "strip/SpaceMenu.h"
#include "strip/TabAddressField.h"
#include "strip/TabMenu.h"

using namespace tolva;

namespace {

// addresses must stay declared ahead of browser: browser's initializer calls services(), which
// fills addresses and hands out a pointer to it, and members are destroyed in reverse, so the
// pointer outlives its user.
struct Menus : ::testing::Test, test::OwnSettings {
  test::StubAddresses addresses;
  BrowserServices services() {
    addresses.typed = [](const std::string& t) -> std::optional<std::string> {
      if (t.find('.') != std::string::npos && t.find(' ') == std::string::npos) return "https://" + t + "/";
      return std::nullopt;
    };
    // No search engine: a text that is no address has nowhere to go.
    addresses.engine = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    addresses.shortened = [](const std::string& url) { return url.substr(8, url.size() - 9); };
    BrowserServices s;
    s.addresses = &addresses;
    return s;
  }
  Browser browser{test::fakePages(log), services(), clock};

  void SetUp() override {
    // The folder is set before anything reads or writes spaces, so the test works in its own
    // directory.
    browser.spacesModel.spacesFolder = dir.path();
    browser.attachPreferences(prefs);
    prefs.usesSpaces.set(true);
    browser.spaces.begin();
    std::error_code ec;  // no saved tabs from an earlier case of this process
    // Has to run before restore(), which would otherwise bring back tabs and break the tests that
    // take tabs()[0] for a blank one. The error_code form keeps a failed removal from throwing.
    std::filesystem::remove(*Session::url(Space::defaultID), ec);
    browser.session.restore();
  }
  // Keyed by item, so a comparison with a table fails on a missing or an extra row as well as on a
  // wrong flag. The order of the rows in the menu is lost and not tested.
  std::map<std::string, bool> enabled(Tab& tab) {
    std::map<std::string, bool> out;
    for (const auto& item : TabMenu::items(browser, tab)) out[item.key] = item.enabled;
    return out;
  }
};

}  // namespace

TEST_F(Menus, TabMenuEnabledTable) {
  auto& blank = *browser.tabList.tabs()[0];
  using Row = std::map<std::string, bool>;
  // The letter row is absent here, not merely disabled; it comes with a pinned tab, where "unpin"
  // also takes the place of "pin".
  EXPECT_EQ(enabled(blank), (Row{{"pin", false}, {"rename", true}, {"duplicate", false}, {"info", false},
                                 {"copy", false}, {"markdown", false}, {"mute", true}, {"close", true},
                                 {"others", false}, {"reopen", false}}));
  blank.go("https://a.example/");
  auto second = browser.openTab("https://b.example/", Focus::select, Placement::afterCurrent, nullptr);
  browser.tabList.pin(*second);
  EXPECT_EQ(enabled(*second), (Row{{"letter", true}, {"unpin", true}, {"rename", true}, {"duplicate", true},
                                   {"info", false}, {"copy", true}, {"markdown", true}, {"mute", true},
                                   {"close", true}, {"others", true}, {"reopen", false}}));
  browser.close(*browser.tabList.tabs()[1]);  // the unpinned one: a pinned tab is only unloaded
  // Closing a tab is what gives "reopen" something to bring back; both tables above expect it off.
  EXPECT_TRUE(enabled(*browser.tabList.tabs()[0])["reopen"]);

  // A background tab's copy selects it first and copies its own address, through the browser's copy.
  auto third = browser.openTab("https://c.example/", Focus::background, Placement::afterCurrent, nullptr);
  std::vector<std::string> copied;
  // Stands in for the clipboard and keeps each text, so the test sees how many copies were made as
  // well as what they held.
  browser.pageServices.copyText = [&](const std::string& t) { copied.push_back(t); };
  TabMenu::run(browser, *third, "copy", nullptr);
  EXPECT_EQ(copied, std::vector<std::string>{"https://c.example/"});
  EXPECT_EQ(browser.tabList.activeID(), third->id());
  EXPECT_EQ(browser.toast.text(), "Address copied");
  auto fourth = browser.openTab("https://d.example/", Focus::background, Placement::afterCurrent, nullptr);
  // Brackets in the title have to be escaped, or they would be read as part of the Markdown link's
  // own brackets.
  fourth->title.set("D [x]");
  TabMenu::run(browser, *fourth, "markdown", nullptr);
  EXPECT_EQ(copied.back(), "[D \\[x\\]](https://d.example/)");
  EXPECT_EQ(browser.tabList.activeID(), fourth->id());
  // A disabled item does nothing even when asked.
  TabMenu::run(browser, *browser.tabList.tabs()[0], "reopen", nullptr);
  // One key serves both directions: the first run mutes, the second unmutes.
  TabMenu::run(browser, *third, "mute", nullptr);
  EXPECT_TRUE(third->muted());
  TabMenu::run(browser, *third, "mute", nullptr);
  EXPECT_FALSE(third->muted());
  // Change Letter edits the pinned tab's label.
  TabMenu::run(browser, *second, "letter", nullptr);
  EXPECT_EQ(browser.tabList.editingPin(), second->id());
}

// The rows share one tab and run in order, each starting from what the last one left. The fifth
// row loads b.example, which is why both rename rows expect that address, and the last row clears
// the name "Mine" set by the one before it.
TEST_F(Menus, InPlaceFieldCommitRules) {
  auto& tab = *browser.tabList.tabs()[0];
  tab.go("https://a.example/");
  struct Case {
    const char* what;
    bool rename;
    std::string draft;
    bool commit;  // Return, else focus loss or a click outside
    bool stillEditing;
    std::optional<std::string> address;
    std::optional<std::string> name;
    // Refusals this row adds, not the total; the browser's counter is never reset, so the loop
    // sums them before comparing.
    int refusals;
  };
  const Case cases[] = {
      {"unchanged text ends without loading", false, "a.example", false, false, "https://a.example/", {}, 0},
      {"empty text ends, the address stays", false, "  ", false, false, "https://a.example/", {}, 0},
      {"no address on focus loss ends quietly", false, "not an address", false, false, "https://a.example/", {}, 0},
      {"no address on Return refuses and stays", false, "not an address", true, true, "https://a.example/", {}, 1},
      {"a new address loads", false, "b.example", false, false, "https://b.example/", {}, 0},
      {"rename trims", true, "  Mine \n", true, false, "https://b.example/", "Mine", 0},
      {"rename to nothing clears the name", true, "   ", false, false, "https://b.example/", {}, 0},
  };
  int refusals = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.rename) browser.tabList.renameTab(tab);
    else browser.tabEditing.editTabAddress(tab);
    // Both kinds of edit share this one draft; which edit was begun decides whether the text
    // becomes an address or a name.
    browser.tabList.tabDraft.set(c.draft);
    if (c.commit) browser.tabEditing.commitTabAddress();
    else browser.tabEditing.commitTabEdit();
    EXPECT_EQ(browser.tabList.editingTab().has_value(), c.stillEditing);
    EXPECT_EQ(tab.address(), c.address);
    EXPECT_EQ(tab.name(), c.name);
    refusals += c.refusals;
    EXPECT_EQ(browser.address.refusals(), refusals);
    // Closes the edit that a refused Return leaves open, so the next row starts with none.
    browser.tabList.endTabEdit();
    EXPECT_EQ(browser.tabList.tabDraft(), "");
    browser.tabEditing.commitTabEdit();  // the commit that follows Escape finds no edit
  }
  // The box covers 0 to 100 by 0 to 16 with its far edge excluded: x = 99 is still inside, x = 100
  // is not.
  EXPECT_TRUE(TabAddressField::outside(-1, 5, 0, 0, 100, 16));
  EXPECT_FALSE(TabAddressField::outside(99, 15, 0, 0, 100, 16));
  EXPECT_TRUE(TabAddressField::outside(100, 5, 0, 0, 100, 16));

  // The letter field: one upper-case letter whatever is typed.
  browser.tabList.pin(tab);
  tab.pin.set("A");
  struct Key {
    std::string typed, label;
  };
  // The first letter wins, upper-cased, and a text without one keeps the current label. The rows
  // depend on each other: the empty text gives "X" from the row before, not the "A" set above, so
  // the call also stores its result.
  for (const auto& k : std::vector<Key>{{"b", "B"}, {"Bx", "B"}, {"xB", "X"}, {"", "X"}, {" \n", "X"}})
    EXPECT_EQ(PinField::labelAfter(tab, k.typed), k.label) << k.typed;
}

TEST_F(Menus, SpaceMenuRows) {
  for (int i = 0; i < 9; ++i) browser.spaces.add("S" + std::to_string(i), std::nullopt, i % 2 == 0);
  // Adding a space makes it the current one, so the test returns to the first before looking at
  // its rows.
  browser.spaces.switchTo(Space::defaultID);
  auto entries = SpaceMenu::entries(browser.spacesModel);
  // Stops the test here if rows are missing, since entries[9] is read below.
  ASSERT_GE(entries.size(), 10u);
  EXPECT_EQ(entries[0].accel, "<Super>1");
  EXPECT_TRUE(entries[0].checked);
  EXPECT_EQ(entries[8].accel, "<Super>9");
  EXPECT_EQ(entries[9].accel, "");  // the tenth space has no key
  // Builds the rows afresh at each call, so the answer follows the space switched to in between.
  // Submenu rows are not searched.
  auto has = [&](const std::string& key) {
    for (const auto& e : SpaceMenu::entries(browser.spacesModel))
      if (e.key == key) return true;
    return false;
  };
  EXPECT_FALSE(has("delete"));  // the first space cannot be deleted
  EXPECT_FALSE(has("left"));
  EXPECT_TRUE(has("right"));
  browser.spaces.switchTo(browser.spacesModel.spaces().back().id);
  EXPECT_TRUE(has("delete"));
  EXPECT_TRUE(has("left"));
  EXPECT_FALSE(has("right"));
  EXPECT_EQ(SpaceDot::liveSymbol(browser.spacesModel), browser.spacesModel.currentSpace().symbol());
  // While a space is being made, the dot shows the card instead of the current space, though that
  // space has not changed.
  browser.spacesModel.makingSpace.set(true);
  EXPECT_EQ(SpaceDot::shownKey(browser.spacesModel), "new");
  EXPECT_EQ(SpaceDot::liveSymbol(browser.spacesModel), "plus");
  browser.spacesModel.makingSpace.set(false);

  // The downloads rows name the folder by its last component.
  browser.spacesModel.setDownloads(browser.spacesModel.spaceID(), std::filesystem::path("/home/me/Work Files"));
  bool named = false;
  for (const auto& e : SpaceMenu::entries(browser.spacesModel)) named |= e.title == "Downloads to \u201CWork Files\u201D…";
  EXPECT_TRUE(named);
  EXPECT_TRUE(has("settings-downloads"));

  // The delete question never claims shared sign-ins are erased.
  Space own{Space::newID(), "Own", 0, {}, false, {}}, sharing{Space::newID(), "Sharing", 0, {}, true, {}};
  EXPECT_NE(SpaceMenu::deleteDetail(own).find("erased"), std::string::npos);
  EXPECT_EQ(SpaceMenu::deleteDetail(sharing).find("erased"), std::string::npos);

  std::vector<std::string> taken;
  // Only a confirmed text with something left after trimming reaches the callback; the blank and
  // the cancelled one must not call it at all, hence the single entry expected.
  SpaceMenu::textAlertDone(true, "  Work \n", [&](std::string t) { taken.push_back(t); });
  SpaceMenu::textAlertDone(true, " \n ", [&](std::string t) { taken.push_back(t); });
  SpaceMenu::textAlertDone(false, "Play", [&](std::string t) { taken.push_back(t); });
  EXPECT_EQ(taken, std::vector<std::string>{"Work"});
  bool shares = false;
  // Button 0 confirms and button 1 does not. shares starts false, so finding it true also proves
  // that the callback ran.
  SpaceMenu::boxAlertDone(SpaceMenu::confirmAlertDone(0), "New", false, [&](std::string, bool s) { shares = s; });
  EXPECT_TRUE(shares);  // the box left off: it shares sign-ins
  EXPECT_FALSE(SpaceMenu::confirmAlertDone(1));
}

TEST_F(Menus, NewSpaceCardAndHelm) {
  auto count = browser.spacesModel.spaces().size();
  // A blank name is refused before anything is added, which the unchanged count confirms.
  EXPECT_FALSE(NewSpaceCard::create(browser, "  \n", "heart", true));
  EXPECT_EQ(browser.spacesModel.spaces().size(), count);
  EXPECT_TRUE(NewSpaceCard::create(browser, "  Trip ", "airplane", false));
  EXPECT_EQ(browser.spacesModel.spaces().back().name, "Trip");
  EXPECT_EQ(browser.spacesModel.spaces().back().icon, "airplane");
  EXPECT_EQ(browser.spacesModel.spaces().back().sharesSignIns, false);
  // The new space goes to the end of the list and becomes current.
  EXPECT_EQ(browser.spacesModel.spaceID(), browser.spacesModel.spaces().back().id);

  auto none = NavigationButtons::looks(nullptr);
  EXPECT_FALSE(none.back || none.forward || none.reload);
  EXPECT_TRUE(none.backHelp.empty());
  auto& tab = *browser.tabList.tabs()[0];
  tab.canGoBack.set(true);
  EXPECT_FALSE(NavigationButtons::looks(&tab).back);  // a blank tab: all off whatever the page says
  tab.go("https://a.example/");
  // Set again after go(), so the flags under test are the ones given here whatever the navigation
  // did to them.
  tab.canGoBack.set(true);
  tab.canGoForward.set(false);
  tab.loading.set(true);
  auto l = NavigationButtons::looks(&tab);
  EXPECT_TRUE(l.back);
  EXPECT_FALSE(l.forward);
  // The third button turns from reload to stop while the tab is loading.
  EXPECT_EQ(l.third, "xmark");
  EXPECT_EQ(l.thirdHelp, "Stop   Ctrl+.");
}

namespace {

// In Russian the space menu and the new-space card speak Russian; the space's own name stays as typed.
TEST_F(Menus, SpaceMenuAndNewSpaceCardInRussian) {
  browser.spaces.add("Trip", std::nullopt, true);
  browser.spacesModel.setDownloads(browser.spacesModel.spaceID(), std::filesystem::path("/home/me/Work Files"));
  InterfaceLanguage::setChosenCode("ru");
  InterfaceLanguage::applyCode("ru");
  std::vector<std::string> titles, icons;
  // The texts are collected while Russian is applied and checked only after the language is reset.
  // The language is not held by this browser, so a failed ASSERT before the reset would leave
  // later tests running in Russian.
  for (const auto& e : SpaceMenu::entries(browser.spacesModel)) {
    titles.push_back(e.title);
    for (const auto& child : e.children) icons.push_back(child.title);
  }
  const std::string help = NewSpaceCard::help(false);
  InterfaceLanguage::setChosenCode(std::nullopt);
  InterfaceLanguage::applyCode(std::nullopt);
  auto has = [](const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
  };
  for (const char* title : {"Новое пространство…", "Переименовать «Trip»…", "Значок", "Переместить влево",
                            "Загрузки в «Work Files»…", "Загрузки в папку из настроек", "Удалить «Trip»…"})
    EXPECT_TRUE(has(titles, title)) << title;
  // Only the icon row may have children, or the count would differ. ASSERT also guards front() and
  // back() below.
  ASSERT_EQ(icons.size(), Space::icons.size());
  EXPECT_EQ(icons.front(), "Работа");
  EXPECT_EQ(icons.back(), "Личное");
  EXPECT_EQ(help, "Свои cookie и входы, поначалу пустые.");
}

}  // namespace
