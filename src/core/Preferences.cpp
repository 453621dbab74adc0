/*
 * Loads the settings from the defaults once and ties later changes to their effects. The
 * constructor runs read() before wireEffects(), and read() assigns value_ directly, so loading
 * emits no signal and triggers no wired effect; what must happen at start is called by hand there.
 * Afterwards Setting::set() stores through a write() overload and then runs the effect, if one is
 * wired. Four file-level bools mirror settings for code that holds no Preferences, and both read()
 * and the effects keep them in step.
 */
#include "core/Preferences.h"

#include <glib.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/Defaults.h"
#include "core/FileModes.h"
#include "core/PreferenceHooks.h"
#include "core/Storage.h"

namespace tolva {

namespace {

// Shared by the whole process, not held per instance: the last Preferences to load or change a
// setting decides them. They are false until one is made.
bool autoScrollCopy = false;
bool showsLinksCopy = false;
bool fastPagesCopy = false;
bool floatFlicksCopy = false;

constexpr double defaultSideWidth = 232;
constexpr double narrowestSide = 176;
constexpr double widestSide = 440;
constexpr double defaultListHours = 24;
const std::set<std::string> defaultSponsorCategories{"sponsor"};

constexpr const char* spellingKey = "WebAutomaticSpellingCorrectionEnabled";
constexpr const char* quotesKey = "WebAutomaticQuoteSubstitutionEnabled";
constexpr const char* dashesKey = "WebAutomaticDashSubstitutionEnabled";

}  // namespace

bool autoScrollOn() { return autoScrollCopy; }
bool showsLinksOn() { return showsLinksCopy; }
bool fastPagesOn() { return fastPagesCopy; }
bool floatFlicksOn() { return floatFlicksCopy; }

Preferences::Environment Preferences::Environment::current() {
  Environment environment;
  environment.probe = Storage::isProbe();
  environment.entitled = passkeysEntitled();
  // With this set, passkeysPossible() is true even though passkeysEntitled() answers no.
  environment.securityKeys = true;
  environment.supportFolder = Storage::supportFolder();
  environment.userDownloads = userDownloadsFolder();
  return environment;
}

Preferences::Preferences(Defaults& store, PreferenceHooks& hooks, Environment environment)
    : store_(store), hooks_(hooks) {
  read(environment);
  wireEffects();
}

Preferences& Preferences::shared() {
  // Declared before the instance so that it is destroyed after it; the instance keeps a reference
  // to it.
  static PreferenceHooks none;
  static Preferences instance(Storage::defaults(), none, Environment::current());
  return instance;
}

bool Preferences::passkeysEntitled() { return false; }

std::filesystem::path Preferences::userDownloadsFolder() {
  // GLib returns null when no download folder is configured, and the home folder's Downloads then
  // stands in.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void Preferences::read(const Environment& environment) {
  Defaults& s = store_;
  // typed() is for settings with a default of their own when the key holds no boolean, such as the
  // shield being on; plain() leaves a missing key to boolValue().
  auto typed = [&s](const char* key, bool fallback) { return s.boolean(key).value_or(fallback); };
  auto plain = [&s](const char* key) { return s.boolValue(key); };

  // Automation stays on only with the user's consent, which probe runs do not need.
  bench.value_ = plain("bench");
  // A refusal is also written to the store, so the next start reads the setting as off;
  // benchRefused_ keeps the fact for this run.
  if (bench.value_ && !environment.probe) {
    bool consented = hooks_.benchHasConsent();
    if (!consented) {
      bench.value_ = false;
      benchRefused_ = true;
      s.set("bench", false);
    }
  }

  // A missing or unknown name falls back to the system look.
  look.value_ = lookFromRaw(s.string("look").value_or("")).value_or(Look::system);
  hooks_.applyLook(look.value_);

  // "manner" counts only while "sidebar" holds no boolean. The result is not written back, so the
  // fallback applies at each start until the sidebar setting is assigned.
  if (auto stored = s.boolean("sidebar")) {
    sidebar.value_ = *stored;
  } else {
    sidebar.value_ = s.string("manner").value_or("") == "side";
  }
  chromeBottom.value_ = plain("chrome.bottom");
  sideHides.value_ = plain("sidebar.hides");
  // A stored 500 loads as 440 and a stored 100 as 176. Only the value in memory is limited here;
  // the stored number stays.
  sideWidth.value_ = std::clamp(s.number("sidebar.width").value_or(defaultSideWidth), narrowestSide, widestSide);
  glyph.value_ = s.string("glyph").value_or("") == "icons" ? Glyph::icons : Glyph::letters;
  engine.value_ = engineFromRaw(s.string("search.engine").value_or("")).value_or(Engine::google);
  customEngine.value_ = s.string("search.custom").value_or("");
  sleepsTabs.value_ = typed("tabs.sleep", true);
  showsReading.value_ = typed("tabs.reading", true);
  shielded.value_ = typed("shield", true);
  shieldListHours.value_ = s.number("shield.lists.intervalHours").value_or(defaultListHours);
  sponsorBlock.value_ = typed("sponsorblock", true);
  // Only a missing list gets the default. An empty one stays empty, so a choice of no categories
  // survives a restart.
  if (auto list = s.strings("sponsorblock.categories")) {
    sponsorCategories.value_ = std::set<std::string>(list->begin(), list->end());
  } else {
    sponsorCategories.value_ = defaultSponsorCategories;
  }
  youtubeAds.value_ = typed("youtube.ads", true);
  extensionsInPrivate.value_ = plain("extensions.private");

  // The first run of a build that may offer passkeys turns them on once; later the user's choice holds.
  passkeysPossible_ = environment.entitled || environment.securityKeys;
  // "passkeys.entitled" still holds the previous run's answer here. Entitled now but not then
  // means on, whatever was stored; entitled both times keeps the stored choice.
  if (environment.entitled && !plain("passkeys.entitled")) {
    passkeys.value_ = true;
    s.set("passkeys", true);
  } else {
    passkeys.value_ = typed("passkeys", environment.entitled);
  }
  // Must follow the check above, which needs the old answer. A run without the entitlement writes
  // false, so the next entitled run turns passkeys on again.
  s.set("passkeys.entitled", environment.entitled);

  // Probe runs ignore the stored folder and do not store their own, so the user's choice is left
  // alone.
  if (environment.probe) {
    downloads.value_ = environment.supportFolder / "Downloads";
    FileModes::ensurePersonFolder(downloads.value_);
  } else if (auto stored = s.string("downloads"); stored && !stored->empty()) {
    downloads.value_ = *stored;
  } else {
    downloads.value_ = environment.userDownloads;
  }

  asksWhereToSave.value_ = plain("downloads.ask");
  savesPasswords.value_ = typed("passwords.save", true);
  fillsPasswords.value_ = typed("passwords.fill", true);
  // Anyone who ever chose a tab mark has been through the welcome.
  welcomed.value_ = plain("welcomed") || s.has("glyph");
  usesSpaces.value_ = plain("spaces");

  interfaceLanguage.value_ = InterfaceLanguage::fromRaw(s.string("tongue").value_or("")).value_or(InterfaceLanguage::Choice::system);
  // The code is set first because applyCode() is given what chosenCode() returns.
  InterfaceLanguage::setChosenCode(InterfaceLanguage::codeOf(interfaceLanguage.value_));
  InterfaceLanguage::applyCode(InterfaceLanguage::chosenCode());
  tongueReady_ = true;

  floatFlicks.value_ = plain("float.flicks");
  floatFlicksCopy = floatFlicks.value_;
  floatsAway.value_ = plain("float.away");
  floatsOnLeave.value_ = typed("float.leave", true);
  installsUpdates.value_ = typed("update.install", true);
  peeksLinks.value_ = plain("links.peek");
  littleLinks.value_ = plain("links.little");
  bookmarksBar.value_ = plain("bookmarks.bar");
  showsLinks.value_ = plain("links.show");
  showsLinksCopy = showsLinks.value_;
  autoScroll.value_ = plain("autoscroll");
  autoScrollCopy = autoScroll.value_;

  fastPages.value_ = plain("pages.120");
  // Taken before the copy is overwritten, since the hook is told the earlier value; for the first
  // instance that is false.
  bool previous = fastPagesCopy;
  fastPagesCopy = fastPages.value_;
  hooks_.applyPages120(previous);

  s.remove("inspector");

  autocorrect.value_ = plain("autocorrect");
  applyAutocorrect(autocorrect.value_);

  // No setting here reads these keys, so they are cleared from the store at each load.
  for (const char* gone : {"mind.model", "mind.effort", "mind.acting", "mind.width", "mind.open"}) s.remove(gone);
}

void Preferences::wireEffects() {
  bench.effect_ = [this](const bool& on, const bool&) {
    if (on) {
      hooks_.benchGrantConsent();
    } else {
      hooks_.benchDeleteConsent();
    }
  };
  look.effect_ = [this](const Look& now, const Look&) {
    hooks_.applyLook(now);
  };
  shieldListHours.effect_ = [this](const double& hours, const double&) {
    hooks_.filterListInterval(hours);
  };
  // set() does not compare old and new, so assigning true again asks for the install again.
  installsUpdates.effect_ = [this](const bool& on, const bool&) {
    if (on) hooks_.installIfWaiting();
  };
  autocorrect.effect_ = [this](const bool& on, const bool&) { applyAutocorrect(on); };
  autoScroll.effect_ = [](const bool& on, const bool&) { autoScrollCopy = on; };
  showsLinks.effect_ = [](const bool& on, const bool&) { showsLinksCopy = on; };
  floatFlicks.effect_ = [](const bool& on, const bool&) { floatFlicksCopy = on; };
  fastPages.effect_ = [this](const bool& on, const bool&) {
    // Read from the process-wide copy, not from the old value passed in, so it is right even if
    // another instance changed the copy last.
    bool previous = fastPagesCopy;
    fastPagesCopy = on;
    hooks_.applyPages120(previous);
  };
  interfaceLanguage.effect_ = [this](const InterfaceLanguage::Choice& now, const InterfaceLanguage::Choice& old) {
    InterfaceLanguage::setChosenCode(InterfaceLanguage::codeOf(now));
    InterfaceLanguage::applyCode(InterfaceLanguage::chosenCode());
    // Assigning the same language again applies its code but does not restart the program. By this
    // point set() has already handed the new choice to the store.
    if (!tongueReady_ || now == old) return;
    hooks_.relaunch();
  };
}

void Preferences::applyAutocorrect(bool on) {
  // Kept in our own defaults: pages read the switch when they set up spell checking.
  store_.set(spellingKey, on);
  store_.set(quotesKey, false);
  store_.set(dashesKey, false);
  // Comes last so that a hook calling spellingCorrection() finds the new value in the store.
  hooks_.applyAutocorrect(on);
}

// Reads the key that applyAutocorrect() writes, not the autocorrect setting; without it the answer
// is false.
bool Preferences::spellingCorrection() const { return store_.boolean(spellingKey).value_or(false); }

// Setting::set() picks among these overloads by its value type, so a setting of a new type needs
// one here. The enums go in as their raw values, the form read() parses back.
void Preferences::write(const std::string& key, bool value) { store_.set(key, value); }
void Preferences::write(const std::string& key, double value) { store_.set(key, value); }
void Preferences::write(const std::string& key, Look value) { store_.set(key, rawValue(value)); }
void Preferences::write(const std::string& key, Glyph value) { store_.set(key, rawValue(value)); }
void Preferences::write(const std::string& key, Engine value) { store_.set(key, rawValue(value)); }
void Preferences::write(const std::string& key, const std::string& value) { store_.set(key, value); }
void Preferences::write(const std::string& key, const std::set<std::string>& value) {
  // A std::set is already in ascending order.
  store_.set(key, std::vector<std::string>(value.begin(), value.end()));
}
void Preferences::write(const std::string& key, const std::filesystem::path& value) {
  store_.set(key, value.string());
}
// Stores the raw value that fromRaw() reads at start, not the language code from codeOf().
void Preferences::write(const std::string& key, InterfaceLanguage::Choice value) { store_.set(key, InterfaceLanguage::rawValue(value)); }

}  // namespace tolva
