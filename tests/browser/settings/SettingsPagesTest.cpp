/*
 * Checks the settings pages as plain data, without drawing a window. A page model turns
 * preferences and a SettingsFacts value into cards, which are lists of rows, and the tests compare
 * the titles, details, keys, controls and switch states of those rows. Rows are a snapshot, so a
 * test changes a preference or a fact and then asks for the rows again. The panel model is tested
 * for remembering its page and for sharing chips out over rows. Tests that change the interface
 * language set it back at the end, because it is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "OwnSettings.h"
#include "browser/settings/AboutPageModel.h"
#include "browser/settings/DownloadsPageModel.h"
#include "browser/settings/GeneralPageModel.h"
#include "browser/settings/PasswordsPageModel.h"
#include "browser/settings/PrivacyPageModel.h"
#include "browser/settings/SettingsPanelModel.h"
#include "browser/settings/TabsPageModel.h"
#include "core/InterfaceLanguage.h"

namespace tolva {
namespace {

using Page = SettingsPanelModel::Page;
using Control = SettingsRow::Control;

// Keeps the order of the card, so comparing the result with a list checks the order of the rows as
// well as their words.
std::vector<std::string> titles(const SettingsCard& card) {
  std::vector<std::string> out;
  for (const SettingsRow& row : card) out.push_back(row.title);
  return out;
}

// Gives the first row with that key, or nullptr when there is none, which is how tests ask whether
// a row is shown at all. The pointer leads into the card that was passed in, so it is good only as
// long as that card lives.
const SettingsRow* rowWithKey(const SettingsCard& card, const std::string& key) {
  for (const SettingsRow& row : card)
    if (row.key == key) return &row;
  return nullptr;
}

// The stored value has to match a page's raw value exactly. "Privacy" fails on its capital and "
// tabs" on its leading space, and a number or a boolean is treated like an unknown name instead of
// raising an error.
TEST(SettingsPanelModel, StoredPageOpensOrFallsBackToGeneral) {
  struct Case {
    std::optional<nlohmann::json> stored;
    Page opens;
  };
  for (const Case& c : {Case{std::nullopt, Page::general}, Case{"privacy", Page::privacy}, Case{"about", Page::about},
                        Case{"extensions", Page::extensions}, Case{"Privacy", Page::general}, Case{"", Page::general},
                        Case{" tabs", Page::general}, Case{42, Page::general}, Case{true, Page::general}}) {
    // New settings for each case, so that a page stored by one case can't decide what the next one
    // opens.
    test::OwnSettings own;
    if (c.stored) own.defaults.set(SettingsPanelModel::pageKey, *c.stored);
    SCOPED_TRACE(c.stored ? c.stored->dump() : "missing");
    SettingsPanelModel model(own.defaults);
    EXPECT_EQ(model.page(), c.opens);
    // Opening writes nothing: a bad value stays until a choice replaces it.
    EXPECT_EQ(own.defaults.object(SettingsPanelModel::pageKey), c.stored);
  }
}

TEST(SettingsPanelModel, AChoiceIsKeptForTheNextOpening) {
  test::OwnSettings own;
  {
    // This model is gone at the closing brace. The page seen by the second model further down can
    // therefore come only from the stored value, not from anything the first one held in memory.
    SettingsPanelModel model(own.defaults);
    std::vector<Page> told;
    model.changed.connect([&](Page p) { told.push_back(p); });
    model.choose(Page::privacy);
    EXPECT_EQ(model.page(), Page::privacy);
    // One call to choose gives exactly one signal, and it carries the new page.
    EXPECT_EQ(told, std::vector<Page>{Page::privacy});
  }
  EXPECT_EQ(own.defaults.string("settings.page"), "privacy");
  EXPECT_EQ(SettingsPanelModel(own.defaults).page(), Page::privacy);
}

// Raw values are what gets stored, so they have to lead back to the same page through pageFromRaw.
// Changing one would make a choice stored under the old name fall back to General.
TEST(SettingsPanelModel, SevenPagesInChipOrderEachWithItsRawValue) {
  std::vector<std::string> raws;
  for (Page page : SettingsPanelModel::pages()) {
    raws.push_back(SettingsPanelModel::rawValue(page));
    EXPECT_EQ(SettingsPanelModel::pageFromRaw(raws.back()), page);
    EXPECT_FALSE(SettingsPanelModel::title(page).empty());
    // A title that read "settings.general" would be showing a key in place of words.
    EXPECT_NE(SettingsPanelModel::title(page), std::string("settings.") + raws.back());
  }
  EXPECT_EQ(raws, (std::vector<std::string>{"general", "tabs", "extensions", "passwords", "downloads", "privacy", "about"}));
}

TEST(GeneralPage, EngineDetailFollowsTheTemplate) {
  struct Case {
    Engine engine;
    std::string templ;
    std::string detail;
  };
  const std::string until = "An http or https address with %s where the words go. Until then, Google";
  for (const Case& c : {Case{Engine::google, "", "Where words that aren't an address go"},
                        Case{Engine::duckduckgo, "https://x.org/?q=%s", "Where words that aren't an address go"},
                        Case{Engine::custom, "", until},
                        Case{Engine::custom, "https://search.example.org/?q=%s", "Words go to search.example.org"},
                        Case{Engine::custom, "https://www.example.net/find?q=%s", "Words go to example.net"},
                        Case{Engine::custom, "ftp://example.net/?q=%s", until},
                        Case{Engine::custom, "https://example.net/?q=", until},
                        Case{Engine::custom, "%s", until}}) {
    SCOPED_TRACE(c.templ);
    EXPECT_EQ(GeneralPageModel::engineDetail(c.engine, c.templ), c.detail);
  }
}

// A fresh profile has 14 rows. Choosing Custom puts the template field in at index 2, right after
// the engine menu, which makes 15 and moves the later rows down by one. Tests that read rows by
// index depend on that.
TEST(GeneralPage, RowsOnAFreshProfileAndTheTemplateFieldOnlyForCustom) {
  test::OwnSettings own;
  SettingsFacts facts;
  SettingsCard card = GeneralPageModel::rows(own.prefs, facts);
  ASSERT_EQ(card.size(), 14u);
  EXPECT_EQ(card[0].title, "Default browser");
  EXPECT_EQ(card[0].control, Control::prominent);
  EXPECT_EQ(card[0].detail, "Mail, chat and the rest still send links elsewhere");
  EXPECT_EQ(card[1].control, Control::menu);
  EXPECT_EQ(card[1].options.size(), 9u);
  // chosen is an index into options, so this checks the name it points at and not the number.
  EXPECT_EQ(card[1].options[*card[1].chosen], "Google");
  EXPECT_EQ(card[1].options.back(), "Custom");
  EXPECT_EQ(card[2].options, (std::vector<std::string>{"Light", "Dark", "System"}));
  // Counted from 0, so 2 is System here, while in the language menu below System comes first and
  // is 0.
  EXPECT_EQ(card[2].chosen, 2);
  EXPECT_EQ(card[3].options, (std::vector<std::string>{"System", "English", "Русский"}));
  EXPECT_EQ(card[3].chosen, 0);
  // Every switch shows its stored default: all off but floating the video on leaving a tab.
  for (const SettingsRow& row : card)
    if (row.control == Control::toggle) EXPECT_EQ(row.on, row.key == "float.leave") << row.key;

  // The card already built doesn't follow later changes, so each change from here on is followed
  // by a new call to rows.
  facts.isDefaultBrowser = true;
  own.prefs.engine.set(Engine::custom);
  card = GeneralPageModel::rows(own.prefs, facts);
  ASSERT_EQ(card.size(), 15u);
  EXPECT_EQ(card[0].control, Control::check);
  EXPECT_EQ(card[0].detail, "Tolva already opens links from other apps");
  EXPECT_EQ(card[2].control, Control::field);
  EXPECT_EQ(card[2].key, "search.custom");
  own.prefs.customEngine.set("https://www.kagi.example/s?q=%s");
  // Leaving Custom takes the field away, back to 14 rows, but the template set just before stays
  // in the preferences.
  own.prefs.engine.set(Engine::bing);
  card = GeneralPageModel::rows(own.prefs, facts);
  EXPECT_EQ(card.size(), 14u);
  // Choosing Custom again shows the kept template.
  own.prefs.engine.set(Engine::custom);
  card = GeneralPageModel::rows(own.prefs, facts);
  EXPECT_EQ(card[2].detail, "https://www.kagi.example/s?q=%s");
  EXPECT_EQ(card[1].detail, "Words go to kagi.example");
}

// The second row depends on the first switch. Without the sidebar it offers tabs along the bottom,
// and with the sidebar it offers hiding it. The two forms have different keys and separate stored
// values.
TEST(TabsPage, SecondRowFollowsTheSidebar) {
  test::OwnSettings own;
  SettingsCard card = TabsPageModel::rows(own.prefs);
  EXPECT_EQ(titles(card), (std::vector<std::string>{"Sidebar tabs", "Tabs along the bottom", "Tabs show",
                                                    "Show the bookmarks bar", "Show how far you've read",
                                                    "Sleep tabs you aren't using", "Spaces"}));
  // The flag is read from every row, switch or not. "Tabs show" is a choice, so its false at index
  // 2 says nothing about its setting, which is checked through chosen instead.
  std::vector<bool> on;
  for (const SettingsRow& row : card) on.push_back(row.on);
  EXPECT_EQ(on, (std::vector<bool>{false, false, false, false, true, true, false}));
  EXPECT_EQ(card[2].chosen, 0);

  // Set while its row is still shown. Turning the sidebar on replaces that row, and the checks
  // below make sure the value outlives it and is shown again once the sidebar is off.
  own.prefs.chromeBottom.set(true);
  own.prefs.sideHides.set(false);
  own.prefs.sidebar.set(true);
  card = TabsPageModel::rows(own.prefs);
  EXPECT_EQ(card[1].title, "Hide the sidebar until the pointer reaches the edge");
  EXPECT_EQ(card[1].key, "sidebar.hides");
  EXPECT_FALSE(card[1].on);
  EXPECT_TRUE(own.prefs.chromeBottom.get());
  own.prefs.sidebar.set(false);
  card = TabsPageModel::rows(own.prefs);
  EXPECT_EQ(card[1].key, "chrome.bottom");
  EXPECT_TRUE(card[1].on);
  own.prefs.glyph.set(Glyph::icons);
  // Index 2 is the "Tabs show" row. Its choice moves from 0 to 1 when icons are picked.
  EXPECT_EQ(TabsPageModel::rows(own.prefs)[2].chosen, 1);
}

// In Russian as in English: the keys named are the ones that switch spaces (Ctrl+digit picks a tab), and
// the block list's rule count and source read in the interface language.
TEST(SettingsTexts, SpaceKeysAndTheRuleCountInEachLanguage) {
  test::OwnSettings own;
  struct Case {
    std::optional<std::string> language;
    const char* rules;
  };
  // With no language chosen the texts are expected in English. In Russian the source is translated
  // too, so the fact "bundled" is a name to look up and not text to be shown as it is.
  const Case cases[] = {{std::nullopt, "45000 rules · bundled"}, {"ru", "45000 правил · встроенный список"}};
  for (const auto& c : cases) {
    // The language goes in before the rows and the status are built, because their texts are made
    // at that moment.
    InterfaceLanguage::setChosenCode(c.language);
    InterfaceLanguage::applyCode(c.language);
    const SettingsRow* spaces = rowWithKey(TabsPageModel::rows(own.prefs), own.prefs.usesSpaces.key());
    ASSERT_NE(spaces, nullptr);
    EXPECT_NE(spaces->detail.find("Super+1–Super+9"), std::string::npos) << spaces->detail;
    EXPECT_EQ(spaces->detail.find("Ctrl+"), std::string::npos) << spaces->detail;
    SettingsFacts facts;
    facts.ruleCount = 45000;
    facts.listSource = "bundled";
    EXPECT_EQ(PrivacyPageModel::blockingStatus(facts), c.rules);
  }
  // The language is set through static calls and would outlast this test. Left in Russian, later
  // tests that compare English texts would fail.
  InterfaceLanguage::setChosenCode(std::nullopt);
  InterfaceLanguage::applyCode(std::nullopt);
}

// The first card has four rows, and a fifth comes at the end only when some sites are on the never
// list. A password keeper that has taken over saving changes the words of the saving row, not the
// number of rows.
TEST(PasswordsPage, NeverListRowAndSavingOwner) {
  test::OwnSettings own;
  struct Case {
    std::set<std::string> never;
    std::optional<std::string> owner;
    size_t rows;
    std::string saveDetail;
  };
  for (const Case& c :
       {Case{{}, std::nullopt, 4, "Asked once per site, never again for a site you refuse"},
        Case{{"a.example", "b.example"}, std::nullopt, 5, "Asked once per site, never again for a site you refuse"},
        Case{{}, "Keeper", 4, "Keeper does the saving — it asked Tolva not to offer"}}) {
    SettingsFacts facts;
    facts.neverAsked = c.never;
    facts.savingOwner = c.owner;
    auto cards = PasswordsPageModel::cards(own.prefs, facts);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].size(), c.rows);
    EXPECT_EQ(cards[0][1].detail, c.saveDetail);
    // Index 3 holds in all three cases because the never-list row is added after this one.
    EXPECT_EQ(cards[0][3].title, "Offer passkeys");
    EXPECT_EQ(cards[0][3].detail, "This build can’t use passkeys — sites will keep using passwords");
    // True for the middle case alone, whose two hosts give "2 sites". The row isn't there in the
    // others, so reading index 4 would run past the end of the card.
    if (c.rows == 5) {
      EXPECT_EQ(cards[0][4].detail, "2 sites told to stop offering");
      EXPECT_EQ(cards[0][4].key, "forgetNever");
    }
    // Both cards begin with a row that has the same key, so either one leads to the same action.
    EXPECT_EQ(cards[1][0].key, "openPasswords");
    EXPECT_EQ(cards[0][0].key, "openPasswords");
  }
}

// Home is shortened only when it matches whole folder names from the start of the path. /home/anna
// begins with the letters of /home/ann, but the next character isn't a slash, so it is left alone.
// A second /home/ann further along the path stays too, and a slash at the end of home makes no
// difference. An empty home or "/" shortens nothing, otherwise /srv/files would turn into a path
// under the tilde.
TEST(DownloadsPage, HomeIsATildeOnlyAtTheFront) {
  struct Case {
    std::string folder, home, shown;
  };
  for (const Case& c : {Case{"/home/ann/Downloads", "/home/ann", "~/Downloads"},
                        Case{"/home/ann/Downloads", "/home/ann/", "~/Downloads"},
                        Case{"/home/ann", "/home/ann", "~"},
                        Case{"/home/anna/Downloads", "/home/ann", "/home/anna/Downloads"},
                        Case{"/media/disk/home/ann/x", "/home/ann", "/media/disk/home/ann/x"},
                        Case{"/home/ann/a/home/ann", "/home/ann", "~/a/home/ann"},
                        Case{"/srv/files", "", "/srv/files"},
                        Case{"/srv/files", "/", "/srv/files"}}) {
    SCOPED_TRACE(c.folder + " in " + c.home);
    EXPECT_EQ(DownloadsPageModel::shownPath(c.folder, c.home), c.shown);
  }
  test::OwnSettings own;
  own.prefs.downloads.set("/home/ann/Stuff");
  // Home is passed in as an argument, so the result doesn't depend on who runs the test.
  SettingsCard card = DownloadsPageModel::rows(own.prefs, "/home/ann");
  ASSERT_EQ(card.size(), 2u);
  EXPECT_EQ(card[0].detail, "~/Stuff");
  EXPECT_EQ(card[0].key, "chooseFolder");
  EXPECT_EQ(card[1].key, "downloads.ask");
  EXPECT_FALSE(card[1].on);
}

// Counts the first card in each state. It has 15 rows with SponsorBlock on, and either the pause
// row or the retry row makes 16. Turning SponsorBlock off takes nine rows away, so with a site
// open 16 becomes 7.
TEST(PrivacyPage, RowsShownPerState) {
  struct Case {
    const char* name;
    std::optional<std::string> host;
    std::optional<std::string> trouble;
    bool shielded, sponsor;
    // The pause row needs an open site, blocking switched on and no trouble. In the trouble case
    // the retry row stands in for it, which is why no case has both.
    bool pauseRow, troubleRow;
    size_t rows;
  };
  for (const Case& c : {
           Case{"no tab", std::nullopt, std::nullopt, true, true, false, false, 15},
           Case{"a site", "news.example", std::nullopt, true, true, true, false, 16},
           Case{"blocking off", "news.example", std::nullopt, false, true, false, false, 15},
           Case{"trouble", "news.example", "No block list found", true, true, false, true, 16},
           Case{"no sponsorblock", "news.example", std::nullopt, true, false, true, false, 7},
       }) {
    SCOPED_TRACE(c.name);
    test::OwnSettings own;
    own.prefs.shielded.set(c.shielded);
    own.prefs.sponsorBlock.set(c.sponsor);
    SettingsFacts facts;
    facts.currentHost = c.host;
    facts.shieldTrouble = c.trouble;
    auto cards = PrivacyPageModel::cards(own.prefs, facts);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].size(), c.rows);
    EXPECT_EQ(rowWithKey(cards[0], "shield.pause") != nullptr, c.pauseRow);
    EXPECT_EQ(rowWithKey(cards[0], "shieldRetry") != nullptr, c.troubleRow);
    // Trouble takes over the detail of the first row, so the reason is read where the blocking
    // status would be.
    if (c.trouble) EXPECT_EQ(cards[0][0].detail, *c.trouble);
    // The second card stays the same in every state above.
    EXPECT_EQ(titles(cards[1]), (std::vector<std::string>{"History", "Cookies and sign-ins", "Cache"}));
  }
}

// Both status lines are picked from facts by priority. Without a rule count the blocking line is a
// general sentence; with one it gives the count and the source.
TEST(PrivacyPage, StatusTexts) {
  SettingsFacts facts;
  EXPECT_EQ(PrivacyPageModel::blockingStatus(facts), "uBlock Origin lists, blocked before they load");
  facts.ruleCount = 48213;
  facts.listSource = "bundled";
  EXPECT_EQ(PrivacyPageModel::blockingStatus(facts), "48213 rules · bundled");
  struct Case {
    double hours;
    bool updating;
    std::optional<std::string> error, ago;
    std::string status;
  };
  // The cases fix which fact wins. An error is told even while an update runs, and a running
  // update is told even when the interval is 0. An interval of 0 comes before the time of the last
  // update, and the line about shipped lists is left for when nothing else applies.
  for (const Case& c : {Case{24, false, std::nullopt, std::nullopt, "Uses the lists shipped with Tolva until the first update"},
                        Case{24, false, std::nullopt, "2 hr. ago", "Last updated 2 hr. ago"},
                        Case{0, false, std::nullopt, "2 hr. ago", "Only when you press Update"},
                        Case{0, true, std::nullopt, std::nullopt, "Downloading from uBlock…"},
                        Case{168, true, "EasyList: timed out", std::nullopt, "EasyList: timed out"}}) {
    SettingsFacts f;
    f.listsUpdating = c.updating;
    f.listsError = c.error;
    f.listsUpdatedAgo = c.ago;
    EXPECT_EQ(PrivacyPageModel::listStatus(c.hours, f), c.status);
  }
}

// Checks the rows whose state isn't simply a stored boolean: the pause switch comes from a list of
// hosts, the categories from a set, and the interval from a number of hours looked up among fixed
// choices.
TEST(PrivacyPage, PauseAndCategorySwitchesShowTheirState) {
  test::OwnSettings own;
  own.prefs.sponsorCategories.set({"intro", "sponsor"});
  own.prefs.shieldListHours.set(168);
  SettingsFacts facts;
  facts.currentHost = "video.example";
  // The row reads "Block on" the host, so a host in this list shows as a switch that is off. The
  // meaning is turned round between the list and the switch.
  facts.pausedHosts = {"video.example"};
  auto cards = PrivacyPageModel::cards(own.prefs, facts);
  const SettingsRow* pause = rowWithKey(cards[0], "shield.pause");
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->title, "Block on video.example");
  EXPECT_FALSE(pause->on);
  EXPECT_TRUE(rowWithKey(cards[0], "sponsor.intro")->on);
  EXPECT_TRUE(rowWithKey(cards[0], "sponsor.sponsor")->on);
  // "outro" isn't in the set, yet its row is there and off. The rows stand for the known
  // categories, and the set only decides which are on.
  EXPECT_FALSE(rowWithKey(cards[0], "sponsor.outro")->on);
  // 168 hours is the second choice, index 1.
  EXPECT_EQ(rowWithKey(cards[0], "shield.lists.intervalHours")->chosen, 1);
  own.prefs.shieldListHours.set(5);
  cards = PrivacyPageModel::cards(own.prefs, facts);
  // 5 hours matches none of the choices, so nothing is marked as chosen. The value isn't rounded
  // to the nearest one.
  EXPECT_EQ(rowWithKey(cards[0], "shield.lists.intervalHours")->chosen, std::nullopt);
  facts.listsUpdating = true;
  // While lists are downloading the row keeps its key but shows progress in place of its usual
  // control.
  EXPECT_EQ(rowWithKey(PrivacyPageModel::cards(own.prefs, facts)[0], "updateLists")->control, Control::progress);
}

// The shortcut list is fixed data with the keys told in the detail text. Facts left at their
// defaults are enough for the three cards, and feedback is the last row of the second one.
TEST(AboutPage, ElevenShortcutsThenTheirKeys) {
  SettingsCard list = AboutPageModel::shortcuts();
  ASSERT_EQ(list.size(), 11u);
  EXPECT_EQ(list[0].title, "Address");
  EXPECT_EQ(list[0].detail, "Ctrl+L");
  EXPECT_EQ(list[5].detail, "Ctrl+Tab  Ctrl+1–9");
  EXPECT_EQ(list[10].title, "Float the video");
  for (const SettingsRow& row : list) EXPECT_EQ(row.control, Control::keys);
  test::OwnSettings own;
  auto cards = AboutPageModel::cards(own.prefs, {});
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0][0].key, "openWebsite");
  EXPECT_EQ(cards[1].back().key, "sendFeedback");
}

// Walks the update row through its stages and failures. The stage sets the title, detail, button
// label, control and key together, and a failure replaces them with its own set.
TEST(AboutPage, TheUpdateRowFollowsTheStage) {
  using Step = Updater::Step;
  Release plain{"0.2.0", 2, "https://tolva.app/a.tar", "https://tolva.app/get", std::nullopt, std::nullopt, std::nullopt};
  // Differs from plain by its notes alone. Where a release waits or is ready, the notes take the
  // place of the stock sentence, so those stages are tried with both releases.
  Release noted = plain;
  noted.notes = "Faster tabs";
  struct Case {
    Updater::Stage stage;
    bool checking;
    std::optional<std::string> ago;
    std::string title, detail, label;
    Control control;
    std::string key;
    // False just while a check is running, so that a second one can't be pressed.
    bool enabled;
    // Last and with a default, so that cases without a failure can leave it out.
    std::optional<Updater::Failure> failure = std::nullopt;
  };
  using Failure = Updater::Failure;
  // The step "offered" appears with and without a failure. With none it offers the download by
  // hand. An unfinished download offers another try, a copy that couldn't be put in place offers
  // the download by hand, and a forged one goes back to checking for updates. So the key has to be
  // chosen from the failure as well as the step.
  const Case cases[] = {
      {{Step::none, {}}, false, std::nullopt, "Updates", "Checked once a day on its own", "Check now", Control::button,
       "checkUpdates", true},
      {{Step::none, {}}, true, "5 min. ago", "Updates", "Checked 5 min. ago — once a day on its own", "Checking…",
       Control::button, "checkUpdates", false},
      {{Step::waiting, plain}, false, std::nullopt, "Tolva 0.2.0 is out", "Checked and put in place when you press Install",
       "Install", Control::prominent, "installUpdate", true},
      {{Step::waiting, noted}, false, std::nullopt, "Tolva 0.2.0 is out", "Faster tabs", "Install", Control::prominent,
       "installUpdate", true},
      {{Step::fetching, plain}, false, std::nullopt, "Tolva 0.2.0 is downloading…",
       "Quietly, in the background — nothing you have set is touched", "", Control::progress, "", true},
      {{Step::ready, noted}, false, std::nullopt, "Tolva 0.2.0 is ready", "Faster tabs", "Relaunch now", Control::prominent,
       "relaunch", true},
      {{Step::ready, plain}, false, std::nullopt, "Tolva 0.2.0 is ready", "It's there the next time you open Tolva",
       "Relaunch now", Control::prominent, "relaunch", true},
      {{Step::offered, plain}, false, std::nullopt, "Tolva 0.2.0 is out",
       "Download it and unpack it by hand, the same as the first time", "Download", Control::prominent, "downloadRelease",
       true},
      // A failure says what happened instead of when the last check was.
      {{Step::none, {}}, false, "5 min. ago", "Updates",
       "The update feed isn't signed with Tolva's release key — it was ignored", "Check now", Control::button,
       "checkUpdates", true, Failure::unsignedFeed},
      // A release that is not what was signed is not offered by hand.
      {{Step::offered, noted}, false, std::nullopt, "Tolva 0.2.0 wasn't installed",
       "The download isn't what Tolva's release key signed — it may have been tampered with, and was deleted", "Check now",
       Control::button, "checkUpdates", true, Failure::forged},
      {{Step::offered, plain}, false, std::nullopt, "Tolva 0.2.0 wasn't installed",
       "The download didn't finish — try again later", "Try again", Control::button, "retryUpdate", true, Failure::download},
      {{Step::offered, plain}, false, std::nullopt, "Tolva 0.2.0 wasn't installed",
       "Tolva couldn't put it in its folder — this version stays as it was", "Download", Control::button,
       "downloadRelease", true, Failure::notPlaced},
  };
  test::OwnSettings own;
  for (const auto& c : cases) {
    SettingsFacts facts;
    // The kind is ownFolder throughout, because a copy that can't update itself would show none of
    // these stages.
    facts.update = {c.stage, c.checking, c.ago, InstalledCopy::Kind::ownFolder, c.failure};
    auto cards = AboutPageModel::cards(own.prefs, facts);
    // The update row, the automatic install switch and the feedback row. Asserted before indexing,
    // since a shorter card would be read past its end.
    ASSERT_EQ(cards[1].size(), 3u) << c.title;
    const SettingsRow& row = cards[1][0];
    EXPECT_EQ(row.title, c.title);
    EXPECT_EQ(row.detail, c.detail) << c.title;
    EXPECT_EQ(row.label, c.label) << c.title;
    EXPECT_EQ(row.control, c.control) << c.title;
    EXPECT_EQ(row.key, c.key) << c.title;
    EXPECT_EQ(row.enabled, c.enabled) << c.title;
    EXPECT_EQ(cards[1][1].key, "update.install");
    // Preferences are untouched here, so this is the default: automatic install is on, whatever
    // the stage.
    EXPECT_TRUE(cards[1][1].on);
  }
}

// The last look at the feed is told in whole words, as a person says it, in each language.
TEST(AboutPage, TheLastCheckIsToldInWholeWords) {
  struct Case {
    double seconds;
    const char* english;
    const char* russian;
  };
  const double minute = 60, hour = 60 * minute, day = 24 * hour;
  // Times are cut down to whole units, so 5 minutes and 30 seconds is told as 5 minutes. One day
  // is "yesterday", 8 days is "last week" and 21 days is 3 weeks. The Russian column needs several
  // plural forms: 1 минуту, 5 минут, and 22 минуты, where the last digit decides.
  const Case cases[] = {
      {0, "just now", "только что"},
      {59, "just now", "только что"},
      {minute, "1 minute ago", "1 минуту назад"},
      {5 * minute + 30, "5 minutes ago", "5 минут назад"},
      {22 * minute, "22 minutes ago", "22 минуты назад"},
      {hour, "1 hour ago", "1 час назад"},
      {3 * hour, "3 hours ago", "3 часа назад"},
      {day, "yesterday", "вчера"},
      {2 * day, "2 days ago", "2 дня назад"},
      {8 * day, "last week", "на прошлой неделе"},
      {21 * day, "3 weeks ago", "3 недели назад"},
      {-5, "just now", "только что"},  // a clock set back
  };
  for (bool russian : {false, true}) {
    // Both branches have to be optionals, as a plain string and nullopt have no common type for
    // the conditional.
    const std::optional<std::string> language = russian ? std::optional<std::string>("ru") : std::nullopt;
    InterfaceLanguage::setChosenCode(language);
    InterfaceLanguage::applyCode(language);
    for (const auto& c : cases) EXPECT_EQ(AboutPageModel::checkedAgo(c.seconds), russian ? c.russian : c.english) << c.seconds;
  }
  // Puts the shared language back after the Russian round, for the tests that follow.
  InterfaceLanguage::setChosenCode(std::nullopt);
  InterfaceLanguage::applyCode(std::nullopt);
}

// The automatic install's line says what its switch does as it stands: "Off, …" only while it is off.
TEST(AboutPage, TheAutomaticInstallLineSaysWhatItsSwitchDoesNow) {
  test::OwnSettings own;
  SettingsFacts facts;
  // The install switch is shown for a copy in its own folder. For the kinds in the next test the
  // row is missing and the lookup would give nullptr.
  facts.update.kind = InstalledCopy::Kind::ownFolder;
  for (bool on : {true, false}) {
    own.prefs.installsUpdates.set(on);
    const auto cards = AboutPageModel::cards(own.prefs, facts);
    const SettingsRow* row = rowWithKey(cards[1], "update.install");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->on, on);
    EXPECT_EQ(row->detail, on ? "On, Tolva looks once a day and installs a new version by itself"
                              : "Off, Tolva still looks once a day and tells you, and installs only when you press Install");
  }
}

// These kinds have two rows in the card instead of three: the install switch is left out because
// it would have nothing to control, and the update row has no button.
TEST(AboutPage, CopiesThatDoNotUpdateThemselvesSaySoWithNothingToPress) {
  test::OwnSettings own;
  for (auto kind : {InstalledCopy::Kind::system, InstalledCopy::Kind::buildFolder}) {
    SettingsFacts facts;
    facts.update.kind = kind;
    auto cards = AboutPageModel::cards(own.prefs, facts);
    ASSERT_EQ(cards[1].size(), 2u);
    EXPECT_EQ(cards[1][0].title, "Updates");
    // Looks for a shared phrase and not the full sentence, since one check covers both kinds.
    EXPECT_NE(cards[1][0].detail.find("doesn't update itself"), std::string::npos);
    EXPECT_EQ(cards[1][0].control, Control::none);
    EXPECT_EQ(cards[1][1].key, "sendFeedback");
  }
  // A copy that would update itself but whose folder cannot be written says what is in the way.
  SettingsFacts facts;
  facts.update.kind = InstalledCopy::Kind::unwritable;
  // The folder is put into the message as given, so a person knows which one to make writable.
  facts.update.unwritableFolder = "/opt";
  auto cards = AboutPageModel::cards(own.prefs, facts);
  ASSERT_EQ(cards[1].size(), 2u);
  EXPECT_EQ(cards[1][0].detail,
            "This Tolva updates itself, but it can't write to /opt — it stays as it is until that folder can be written");
  EXPECT_EQ(cards[1][0].control, Control::none);
}

}  // namespace
}  // namespace tolva

// The page chips share rows evenly: one row when they fit, else as few rows as fit with the same count in
// each but the last, so no chip stands alone on a row of its own.
TEST(SettingsPages, PageChipsShareTheirRowsEvenly) {
  // Widths and room are in the same unit, and the gap passed below is 6. In the third case four
  // chips take 4 × 150 + 3 × 6 = 618 of 640, while five would need 774. With chips of 300, two
  // would need 606 of 320, so each has its own row. No chips at all gives 1 and not 0.
  struct Case {
    std::vector<int> widths;
    int room;
    std::size_t perRow;
  } cases[] = {
      {{90, 90, 90, 90, 90, 90, 90}, 700, 7},    // 7 × 90 + 6 gaps of 6 = 666: one row
      {{90, 90, 90, 90, 90, 90, 90}, 660, 4},    // six fit, but 6 + 1 would leave one alone: 4 + 3
      {{150, 150, 150, 150, 150, 150, 150}, 640, 4},  // four fit a row: 4 + 3
      {{300, 300, 300}, 320, 1},
      {{}, 100, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(tolva::SettingsPanelModel::chipsPerRow(c.widths, c.room, 6), c.perRow);
  }
}
