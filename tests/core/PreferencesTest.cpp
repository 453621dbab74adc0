/*
 * Creates Preferences over a store file in a temporary directory and checks both directions: which
 * value a setting takes from what is stored, and what an assignment does to the store, the hooks,
 * the signals and the process-wide copies. A test fills store, hooks or environment, calls make(),
 * and calls again() to have later changes read by a new creation. HookSpy passes each hook call to
 * a function the test may set. Creation itself calls hooks and writes keys, which a test must tell
 * apart from the effects of an assignment. The last test uses the shared instance instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "TempDir.h"
#include "core/Defaults.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"

using namespace tolva;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Hooks whose answers a test sets one by one; an unset one answers as the hooks that do nothing.
struct HookSpy : PreferenceHooks {
  // An empty std::function tests as false, which is how the overrides below tell an unset answer
  // from a set one.
  struct Answers {
    std::function<bool()> benchHasConsent;
    std::function<void()> benchGrantConsent;
    std::function<void()> benchDeleteConsent;
    std::function<void(Look)> applyLook;
    std::function<void(double)> filterListInterval;
    std::function<void()> installIfWaiting;
    std::function<void(bool)> applyPages120;
    std::function<void(bool)> applyAutocorrect;
    std::function<void()> relaunch;
  } on;

  bool benchHasConsent() override {
    return on.benchHasConsent ? on.benchHasConsent() : PreferenceHooks::benchHasConsent();
  }
  void benchGrantConsent() override {
    if (on.benchGrantConsent) on.benchGrantConsent();
  }
  void benchDeleteConsent() override {
    if (on.benchDeleteConsent) on.benchDeleteConsent();
  }
  void applyLook(Look look) override {
    if (on.applyLook) on.applyLook(look);
  }
  void filterListInterval(double hours) override {
    if (on.filterListInterval) on.filterListInterval(hours);
  }
  void installIfWaiting() override {
    if (on.installIfWaiting) on.installIfWaiting();
  }
  void applyPages120(bool previous) override {
    if (on.applyPages120) on.applyPages120(previous);
  }
  void applyAutocorrect(bool enabled) override {
    if (on.applyAutocorrect) on.applyAutocorrect(enabled);
  }
  // Unset, it calls the base method instead of doing nothing. The fixture sets a counting answer
  // in its constructor, so the base is not reached unless a test clears that.
  void relaunch() override {
    if (on.relaunch) on.relaunch();
    else PreferenceHooks::relaunch();
  }
};

// json keeps object keys sorted, so two stores with the same content give the same text whatever
// the order of keys().
std::string snapshot(const Defaults& store) {
  json all = json::object();
  for (const auto& key : store.keys()) all[key] = *store.object(key);
  return all.dump();
}

// Gives each test its own store file, support folder and downloads folder under one temporary
// directory, with probe off. Values go into the store before make() or again(), which then create
// the Preferences that read them.
class PreferencesTest : public ::testing::Test {
 protected:
  PreferencesTest() : store(dir / "defaults.json") {
    environment.probe = false;
    environment.supportFolder = dir / "support";
    environment.userDownloads = dir / "home" / "Downloads";
    hooks.on.relaunch = [this] { ++relaunches; };
  }

  Preferences& make() {
    prefs = std::make_unique<Preferences>(store, hooks, environment);
    return *prefs;
  }
  // A second creation over what the first one left behind.
  Preferences& again() {
    // Destroys the old object first; make() alone would build the new one while the old still
    // lived. References from an earlier make() or again() are dead after this.
    prefs.reset();
    return make();
  }

  // Declared first: store takes its path from dir, so dir must be built before it and destroyed
  // after it.
  test::TempDir dir;
  Defaults store;
  HookSpy hooks;
  Preferences::Environment environment;
  std::unique_ptr<Preferences> prefs;
  int relaunches = 0;
};

}  // namespace

TEST_F(PreferencesTest, EmptyDefaultsGiveTheDefaults) {
  auto& p = make();
  EXPECT_FALSE(p.bench.get());
  EXPECT_FALSE(p.benchRefused());
  EXPECT_EQ(p.look.get(), Look::system);
  EXPECT_FALSE(p.sidebar.get());
  EXPECT_FALSE(p.chromeBottom.get());
  EXPECT_FALSE(p.sideHides.get());
  EXPECT_EQ(p.sideWidth.get(), 232);
  EXPECT_EQ(p.glyph.get(), Glyph::letters);
  EXPECT_EQ(p.engine.get(), Engine::google);
  EXPECT_EQ(p.customEngine.get(), "");
  EXPECT_EQ(p.shieldListHours.get(), 24);
  EXPECT_EQ(p.sponsorCategories.get(), std::set<std::string>{"sponsor"});
  EXPECT_EQ(p.interfaceLanguage.get(), InterfaceLanguage::Choice::system);
  EXPECT_FALSE(p.welcomed.get());
  EXPECT_EQ(p.downloads.get(), environment.userDownloads);
  EXPECT_FALSE(p.passkeys.get());
  EXPECT_FALSE(p.passkeysPossible());
  EXPECT_TRUE(p.tongueReady());

  const Preferences::Setting<bool>* on[] = {&p.sleepsTabs, &p.showsReading, &p.shielded, &p.sponsorBlock,
                                            &p.youtubeAds, &p.savesPasswords, &p.fillsPasswords,
                                            &p.floatsOnLeave, &p.installsUpdates};
  for (auto* s : on) EXPECT_TRUE(s->get()) << s->key();
  const Preferences::Setting<bool>* off[] = {&p.extensionsInPrivate, &p.asksWhereToSave, &p.autocorrect,
                                             &p.autoScroll, &p.fastPages, &p.peeksLinks, &p.littleLinks,
                                             &p.bookmarksBar, &p.showsLinks, &p.floatFlicks, &p.floatsAway,
                                             &p.usesSpaces};
  for (auto* s : off) EXPECT_FALSE(s->get()) << s->key();
  // These read process-wide copies, which may still hold what an earlier test in the same process
  // set, so creation has to write the off value too.
  EXPECT_FALSE(autoScrollOn());
  EXPECT_FALSE(showsLinksOn());
  EXPECT_FALSE(fastPagesOn());
  EXPECT_FALSE(floatFlicksOn());
}

TEST_F(PreferencesTest, CreationWritesOnlyItsOwnKeys) {
  make();
  auto keys = store.keys();
  std::set<std::string> written(keys.begin(), keys.end());
  // Compared as sets, so the order of keys() does not matter. Defaults such as the width of 232
  // must not be written by creation.
  EXPECT_EQ(written, (std::set<std::string>{"passkeys.entitled", "WebAutomaticSpellingCorrectionEnabled",
                                            "WebAutomaticQuoteSubstitutionEnabled",
                                            "WebAutomaticDashSubstitutionEnabled"}));
}

// The range is 176 to 440 with both ends included: 100 reads as 176, 1000 as 440, and 250.5 stays.
// The text "300" is not converted and gives the default 232.
TEST_F(PreferencesTest, SidebarWidthIsClampedWhenRead) {
  struct Case {
    json stored;
    double read;
  } cases[] = {{100, 176}, {1000, 440}, {300, 300}, {176, 176}, {440, 440}, {250.5, 250.5}, {"300", 232}};
  for (const auto& c : cases) {
    store.set("sidebar.width", c.stored);
    EXPECT_EQ(again().sideWidth.get(), c.read) << c.stored;
    // The stored value itself is left until the next assignment, which is not clamped either.
    EXPECT_EQ(*store.object("sidebar.width"), c.stored);
  }
  // prefs is the object from the last row. 90 goes to the store as it is; a new creation would
  // read it as 176.
  prefs->sideWidth.set(90);
  EXPECT_EQ(store.number("sidebar.width"), 90);
}

// The same kind of value reads differently by setting: 0 under tabs.sleep is no boolean and leaves
// the default true, while 1 under chrome.bottom is converted to true. Among texts, YES, true and 1
// convert to true and nope to false.
TEST_F(PreferencesTest, TypedAndPlainReadings) {
  // Typed settings use only a stored boolean; plain ones convert what is there.
  struct Case {
    const char* key;
    json stored;
    bool (*read)(const Preferences&);
    bool expected;
  } cases[] = {
      {"tabs.sleep", "no", [](const Preferences& p) { return p.sleepsTabs.get(); }, true},
      {"tabs.sleep", 0, [](const Preferences& p) { return p.sleepsTabs.get(); }, true},
      {"tabs.sleep", false, [](const Preferences& p) { return p.sleepsTabs.get(); }, false},
      {"shield", "false", [](const Preferences& p) { return p.shielded.get(); }, true},
      {"passwords.save", json::array(), [](const Preferences& p) { return p.savesPasswords.get(); }, true},
      {"chrome.bottom", "YES", [](const Preferences& p) { return p.chromeBottom.get(); }, true},
      {"chrome.bottom", "true", [](const Preferences& p) { return p.chromeBottom.get(); }, true},
      {"chrome.bottom", 1, [](const Preferences& p) { return p.chromeBottom.get(); }, true},
      {"chrome.bottom", "nope", [](const Preferences& p) { return p.chromeBottom.get(); }, false},
      {"links.show", "1", [](const Preferences& p) { return p.showsLinks.get(); }, true},
      {"spaces", 0.0, [](const Preferences& p) { return p.usesSpaces.get(); }, false},
  };
  for (const auto& c : cases) {
    // Clears each key the table uses, so a value from an earlier row cannot decide this one.
    store.remove("tabs.sleep");
    store.remove("shield");
    store.remove("passwords.save");
    store.remove("chrome.bottom");
    store.remove("links.show");
    store.remove("spaces");
    store.set(c.key, c.stored);
    EXPECT_EQ(c.read(again()), c.expected) << c.key << " = " << c.stored;
  }
}

TEST_F(PreferencesTest, EnumeratedTextsFallBack) {
  struct Case {
    const char* look;
    Look expected;
  } looks[] = {{"light", Look::light}, {"dark", Look::dark}, {"system", Look::system}, {"sepia", Look::system},
               {"Dark", Look::system}};
  std::vector<Look> applied;
  hooks.on.applyLook = [&](Look look) { applied.push_back(look); };
  for (const auto& c : looks) {
    store.set("look", c.look);
    applied.clear();
    EXPECT_EQ(again().look.get(), c.expected) << c.look;
    EXPECT_EQ(applied, std::vector<Look>{c.expected}) << "the appearance is set at creation";
  }
  store.set("glyph", "icons");
  store.set("search.engine", "kagi");
  store.set("tongue", "fr");
  auto& p = again();
  EXPECT_EQ(p.glyph.get(), Glyph::icons);
  EXPECT_EQ(p.engine.get(), Engine::kagi);
  EXPECT_EQ(p.interfaceLanguage.get(), InterfaceLanguage::Choice::system);
  // Texts match exactly, case included: icons was accepted above, but ICONS falls back to letters.
  store.set("glyph", "ICONS");
  store.set("search.engine", "Kagi");
  EXPECT_EQ(again().glyph.get(), Glyph::letters);
  EXPECT_EQ(prefs->engine.get(), Engine::google);
}

// A stored boolean wins over manner: false with side stays false. The text yes is no boolean, so
// manner decides and top gives false. With neither key the answer is false.
TEST_F(PreferencesTest, SidebarFollowsTheOldMannerOnlyWithoutAStoredBoolean) {
  struct Case {
    json sidebar;  // null: absent
    const char* manner;
    bool expected;
  } cases[] = {{nullptr, "side", true}, {nullptr, "top", false}, {false, "side", false},
               {true, "top", true},     {"yes", "top", false},   {nullptr, nullptr, false}};
  for (const auto& c : cases) {
    store.remove("sidebar");
    store.remove("manner");
    if (!c.sidebar.is_null()) store.set("sidebar", c.sidebar);
    if (c.manner) store.set("manner", c.manner);
    EXPECT_EQ(again().sidebar.get(), c.expected) << c.sidebar << " / " << (c.manner ? c.manner : "-");
  }
}

TEST_F(PreferencesTest, WelcomedWhenAGlyphWasEverChosen) {
  EXPECT_FALSE(make().welcomed.get());
  // letters is also the default, so it is the presence of the key that counts, not its value.
  store.set("glyph", "letters");
  EXPECT_TRUE(again().welcomed.get());
  // Removed so that only the welcomed key can explain the next answer, a text converted to true.
  store.remove("glyph");
  store.set("welcomed", "yes");
  EXPECT_TRUE(again().welcomed.get());
}

// Outside a probe run a stored true holds only if the consent hook says yes. A probe run keeps it
// without consent, even where the hook answers no.
TEST_F(PreferencesTest, AutomationNeedsConsentOutsideProbeRuns) {
  struct Case {
    bool probe;
    bool hasHook;
    bool consent;
    bool on;
    bool refused;
  } cases[] = {
      {false, false, false, false, true},  // nobody can say consent was given
      {false, true, false, false, true},
      {false, true, true, true, false},
      {true, false, false, true, false},
      {true, true, false, true, false},
  };
  for (const auto& c : cases) {
    // Set anew for each row, because a refused creation writes false back to the store.
    store.set("bench", true);
    environment.probe = c.probe;
    // With no answer set, HookSpy passes the question to the base class, which the first row
    // expects to deny consent.
    hooks.on.benchHasConsent = nullptr;
    if (c.hasHook) hooks.on.benchHasConsent = [&c] { return c.consent; };
    auto& p = again();
    EXPECT_EQ(p.bench.get(), c.on) << c.probe << c.hasHook << c.consent;
    EXPECT_EQ(p.benchRefused(), c.refused);
    EXPECT_EQ(store.boolean("bench"), c.on);
  }
  // Off stays off without asking.
  store.set("bench", false);
  environment.probe = false;
  bool asked = false;
  hooks.on.benchHasConsent = [&] { return asked = true; };
  EXPECT_FALSE(again().bench.get());
  EXPECT_FALSE(prefs->benchRefused());
  EXPECT_FALSE(asked);
}

TEST_F(PreferencesTest, AutomationSwitchGrantsAndWithdrawsConsent) {
  std::vector<std::string> calls;
  hooks.on.benchGrantConsent = [&] { calls.push_back("grant"); };
  hooks.on.benchDeleteConsent = [&] { calls.push_back("delete"); };
  auto& p = make();
  EXPECT_TRUE(calls.empty()) << "creation consents to nothing";
  p.bench.set(true);
  p.bench.set(false);
  EXPECT_EQ(calls, (std::vector<std::string>{"grant", "delete"}));
}

TEST_F(PreferencesTest, PasskeysOnTheFirstRunOfAnEntitledBuild) {
  environment.entitled = true;
  // A stored false, to show that the first entitled run overrides it. That run also stores
  // passkeys.entitled as true, and a later creation that finds it there keeps the user's value.
  store.set("passkeys", false);
  auto& p = make();
  EXPECT_TRUE(p.passkeys.get());
  EXPECT_TRUE(p.passkeysPossible());
  EXPECT_EQ(store.boolean("passkeys"), true);
  EXPECT_EQ(store.boolean("passkeys.entitled"), true);
  // From then on the user's choice holds.
  p.passkeys.set(false);
  EXPECT_FALSE(again().passkeys.get());
}

TEST_F(PreferencesTest, PasskeysWithoutEntitlement) {
  EXPECT_FALSE(make().passkeys.get());
  EXPECT_EQ(store.boolean("passkeys.entitled"), false);
  store.set("passkeys", true);
  EXPECT_TRUE(again().passkeys.get());
  // Called on the class, so it does not depend on the fixture's environment.
  EXPECT_FALSE(Preferences::passkeysEntitled());
}

TEST_F(PreferencesTest, DownloadsFolder) {
  store.set("downloads", "/srv/stash");
  EXPECT_EQ(make().downloads.get(), fs::path("/srv/stash"));
  store.set("downloads", "");
  EXPECT_EQ(again().downloads.get(), environment.userDownloads) << "an empty path is no folder";

  // Probe runs keep downloads in their own support folder, whatever is stored.
  environment.probe = true;
  store.set("downloads", "/srv/stash");
  EXPECT_EQ(again().downloads.get(), environment.supportFolder / "Downloads");
  EXPECT_TRUE(fs::is_directory(environment.supportFolder / "Downloads"));

  // An assignment in a probe run still writes the downloads key, although creation in such a run
  // ignores what is stored there.
  prefs->downloads.set(dir / "elsewhere");
  EXPECT_EQ(store.string("downloads"), (dir / "elsewhere").string());
  EXPECT_FALSE(Preferences::userDownloadsFolder().empty());
}

TEST_F(PreferencesTest, OldKeysAreRemoved) {
  for (const char* key : {"inspector", "mind.model", "mind.effort", "mind.acting", "mind.width", "mind.open"})
    store.set(key, true);
  // Must survive the clean-up, because a store without a sidebar boolean still takes its layout
  // from manner.
  store.set("manner", "side");
  make();
  for (const char* key : {"inspector", "mind.model", "mind.effort", "mind.acting", "mind.width", "mind.open"})
    EXPECT_FALSE(store.has(key)) << key;
  EXPECT_TRUE(store.has("manner")) << "the old layout key is only read";
}

TEST_F(PreferencesTest, AssignmentAnnouncesBeforeStoring) {
  auto& p = make();
  std::vector<std::string> seen;
  // One assignment runs in a fixed order: the object's changed signal with the key, the setting's
  // own changed signal with the new value, and only then do the value and the store change. Both
  // handlers therefore see the old value 1 and the old store.
  p.changed.connect([&](const std::string& key) {
    seen.push_back("any " + key + " " + std::to_string(p.sleepsTabs.get()) + " " + snapshot(store));
  });
  p.sleepsTabs.changed.connect([&](const bool& value) {
    seen.push_back("one " + std::to_string(value) + " " + std::to_string(p.sleepsTabs.get()) + " " +
                   snapshot(store));
  });
  std::string before = snapshot(store);
  p.sleepsTabs.set(false);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "any tabs.sleep 1 " + before);
  EXPECT_EQ(seen[1], "one 0 1 " + before) << "the new value is handed over, the old one still stands";
  EXPECT_FALSE(p.sleepsTabs.get());
  EXPECT_EQ(store.boolean("tabs.sleep"), false);

  // Every assignment writes, also of the same value.
  store.remove("tabs.sleep");
  p.sleepsTabs.set(false);
  EXPECT_EQ(store.boolean("tabs.sleep"), false);
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(PreferencesTest, ValuesAreWrittenInTheirKinds) {
  auto& p = make();
  p.look.set(Look::dark);
  p.glyph.set(Glyph::icons);
  p.engine.set(Engine::duckduckgo);
  p.customEngine.set("https://x.example/?q=%s");
  p.interfaceLanguage.set(InterfaceLanguage::Choice::en);
  p.shieldListHours.set(6);
  p.sponsorCategories.set({"selfpromo", "sponsor", "intro"});
  EXPECT_EQ(store.string("look"), "dark");
  EXPECT_EQ(store.string("glyph"), "icons");
  EXPECT_EQ(store.string("search.engine"), "duckduckgo");
  EXPECT_EQ(store.string("search.custom"), "https://x.example/?q=%s");
  EXPECT_EQ(store.string("tongue"), "en");
  // 6 is passed as an integer but must be stored as a floating-point number.
  EXPECT_TRUE(store.object("shield.lists.intervalHours")->is_number_float());
  EXPECT_EQ(*store.object("sponsorblock.categories"), json({"intro", "selfpromo", "sponsor"}));

  // And read back the same.
  auto& q = again();
  // p refers to a destroyed object from here on, so only q may be read.
  EXPECT_EQ(q.look.get(), Look::dark);
  EXPECT_EQ(q.glyph.get(), Glyph::icons);
  EXPECT_EQ(q.engine.get(), Engine::duckduckgo);
  EXPECT_EQ(q.interfaceLanguage.get(), InterfaceLanguage::Choice::en);
  EXPECT_EQ(q.shieldListHours.get(), 6);
  EXPECT_EQ(q.sponsorCategories.get(), (std::set<std::string>{"intro", "selfpromo", "sponsor"}));
}

TEST_F(PreferencesTest, SponsorCategoriesOfTheWrongKindFallBack) {
  // One element of the wrong type discards the whole list: intro is not kept, and the default
  // sponsor is used.
  store.set("sponsorblock.categories", json({"intro", 3}));
  EXPECT_EQ(make().sponsorCategories.get(), std::set<std::string>{"sponsor"});
  store.set("sponsorblock.categories", json({"intro", "intro", "outro"}));
  EXPECT_EQ(again().sponsorCategories.get(), (std::set<std::string>{"intro", "outro"}));
  store.set("sponsorblock.categories", json::array());
  EXPECT_TRUE(again().sponsorCategories.get().empty()) << "choosing none is a choice";
}

TEST_F(PreferencesTest, EffectsReachTheirHooks) {
  std::vector<std::string> calls;
  hooks.on.filterListInterval = [&](double hours) { calls.push_back("hours " + std::to_string(int(hours))); };
  hooks.on.installIfWaiting = [&] { calls.push_back("install"); };
  hooks.on.applyLook = [&](Look look) { calls.push_back(std::string("look ") + rawValue(look)); };
  auto& p = make();
  // Creation calls hooks as well, the look among them, so its calls are dropped before the
  // assignments are counted.
  calls.clear();
  p.shieldListHours.set(12);
  // Turning this off calls nothing; only turning it on calls installIfWaiting.
  p.installsUpdates.set(false);
  p.installsUpdates.set(true);
  p.look.set(Look::light);
  EXPECT_EQ(calls, (std::vector<std::string>{"hours 12", "install", "look light"}));
  EXPECT_EQ(store.number("shield.lists.intervalHours"), 12);
}

TEST_F(PreferencesTest, ProcessWideCopiesFollowTheSettings) {
  store.set("autoscroll", true);
  // A plain setting, so the text yes is converted, and the process-wide copy must follow the
  // converted value.
  store.set("float.flicks", "yes");
  auto& p = make();
  EXPECT_TRUE(autoScrollOn());
  EXPECT_TRUE(floatFlicksOn());
  EXPECT_FALSE(showsLinksOn());
  p.showsLinks.set(true);
  p.autoScroll.set(false);
  EXPECT_TRUE(showsLinksOn());
  EXPECT_FALSE(autoScrollOn());
  p.floatFlicks.set(false);
  EXPECT_FALSE(floatFlicksOn());
}

TEST_F(PreferencesTest, FastPagesHandTheirPreviousValue) {
  std::vector<std::pair<bool, bool>> calls;  // (previous, now)
  // fastPagesOn() is read inside the hook, which shows that the process-wide copy has already
  // changed when the hook runs.
  hooks.on.applyPages120 = [&](bool previous) { calls.emplace_back(previous, fastPagesOn()); };
  store.set("pages.120", true);
  auto& p = make();
  p.fastPages.set(true);
  p.fastPages.set(false);
  // Creation reports a previous value of false although true was stored. Assigning true again
  // still calls the hook, with (true, true), and turning it off gives (true, false).
  EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{false, true}, {true, true}, {true, false}}));
}

TEST_F(PreferencesTest, AutocorrectKeepsSubstitutionsOff) {
  std::vector<bool> applied;
  hooks.on.applyAutocorrect = [&](bool on) { applied.push_back(on); };
  // Stored as true to show that creation turns it off; the dash key is not set beforehand and is
  // written as false too.
  store.set("WebAutomaticQuoteSubstitutionEnabled", true);
  store.set("autocorrect", true);
  auto& p = make();
  EXPECT_TRUE(p.spellingCorrection());
  EXPECT_EQ(store.boolean("WebAutomaticQuoteSubstitutionEnabled"), false);
  EXPECT_EQ(store.boolean("WebAutomaticDashSubstitutionEnabled"), false);
  p.autocorrect.set(false);
  EXPECT_FALSE(p.spellingCorrection());
  EXPECT_EQ(store.boolean("autocorrect"), false);
  EXPECT_EQ(applied, (std::vector<bool>{true, false}));
}

TEST_F(PreferencesTest, LanguageChangeRelaunchesOnlyWhenItChanges) {
  store.set("tongue", "en");
  auto& p = make();
  EXPECT_EQ(relaunches, 0) << "reading the language at creation starts nothing";
  EXPECT_EQ(InterfaceLanguage::chosenCode(), "en");
  // Assigning the current language starts nothing, unlike fastPages, whose hook runs again for the
  // same value.
  p.interfaceLanguage.set(InterfaceLanguage::Choice::en);
  EXPECT_EQ(relaunches, 0);

  std::string storedWhenRelaunched;
  std::optional<std::string> codeWhenRelaunched;
  // Replaces the fixture's counter, so it has to count as well. Store and code are copied inside
  // the hook, because after set() returns they could not show what was done before the relaunch.
  hooks.on.relaunch = [&] {
    ++relaunches;
    storedWhenRelaunched = store.string("tongue").value_or("");
    codeWhenRelaunched = InterfaceLanguage::chosenCode();
  };
  p.interfaceLanguage.set(InterfaceLanguage::Choice::ru);
  EXPECT_EQ(relaunches, 1);
  EXPECT_EQ(storedWhenRelaunched, "ru") << "written and applied before the relaunch";
  EXPECT_EQ(codeWhenRelaunched, "ru");
  p.interfaceLanguage.set(InterfaceLanguage::Choice::system);
  EXPECT_EQ(relaunches, 2);
  EXPECT_EQ(InterfaceLanguage::chosenCode(), std::nullopt);
}

TEST(Preferences, SharedInstanceUsesTheProcessDefaults) {
  // Needs no fixture; equal addresses show that both calls return one object.
  auto& p = Preferences::shared();
  EXPECT_EQ(&p, &Preferences::shared());
  // Test runs are probe runs: downloads stay inside the test's own support folder.
  EXPECT_NE(p.downloads.get().string().find("Tolva ("), std::string::npos);
}
