#pragma once
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <sigc++/signal.h>

#include "core/Engine.h"
#include "core/Glyph.h"
#include "core/InterfaceLanguage.h"
#include "core/Look.h"

namespace tolva {

class Defaults;
class PreferenceHooks;

// Every user setting, each mirrored under a short dotted key in the defaults. Values are read once, at
// creation, with the defaults applied here; from then on the properties are the truth. An assignment
// announces the change (with the new value, before it is stored), stores it, writes the key even when
// the value did not change, and then performs the setting's effect on the rest of the browser.
class Preferences {
 public:
  template <typename T>
  class Setting {
   public:
    Setting(Preferences* owner, const char* key) : owner_(owner), key_(key) {}
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    const T& get() const { return value_; }
    void set(T value) {
      owner_->changed.emit(key_);
      changed.emit(value);
      T old = std::move(value_);
      value_ = std::move(value);
      owner_->write(key_, value_);
      if (effect_) effect_(value_, old);
    }
    const std::string& key() const { return key_; }

    // Fires before the value is stored, with the new value: act on the argument, not on get().
    sigc::signal<void(const T&)> changed;

   private:
    friend class Preferences;
    Preferences* owner_;
    std::string key_;
    T value_{};
    std::function<void(const T& now, const T& old)> effect_;
  };

  // What the process is: decides the automation consent, downloads and passkey rules.
  struct Environment {
    bool probe = false;
    bool entitled = false;                   // may offer passkeys as a browser
    bool securityKeys = false;               // this build speaks to security keys
    std::filesystem::path supportFolder;     // probe runs keep downloads under it
    std::filesystem::path userDownloads;     // the user's Downloads folder
    static Environment current();
  };

  // `hooks` must outlive the instance; they are told of the values read here already.
  Preferences(Defaults& store, PreferenceHooks& hooks, Environment environment);
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // An instance over the shared defaults with hooks that do nothing, made on first use; for code handed no
  // settings of its own (the program hands its own everywhere).
  static Preferences& shared();

  // No platform entitlement for passkeys exists here, so the answer is no.
  static bool passkeysEntitled();
  // The XDG download folder, else ~/Downloads.
  static std::filesystem::path userDownloadsFolder();

  Defaults& store() const { return store_; }

  // Writes the spelling-correction switch (quote and dash substitution always off) and lets pages
  // follow it.
  void applyAutocorrect(bool on);
  // The spelling-correction switch as last written, for pages being configured.
  bool spellingCorrection() const;

  bool benchRefused() const { return benchRefused_; }
  bool passkeysPossible() const { return passkeysPossible_; }
  bool tongueReady() const { return tongueReady_; }

  // Any setting is about to change; the argument is its key.
  sigc::signal<void(const std::string& key)> changed;

  Setting<bool> bench{this, "bench"};
  Setting<Look> look{this, "look"};
  Setting<bool> sidebar{this, "sidebar"};
  Setting<bool> chromeBottom{this, "chrome.bottom"};
  Setting<bool> sideHides{this, "sidebar.hides"};
  Setting<double> sideWidth{this, "sidebar.width"};
  Setting<Glyph> glyph{this, "glyph"};
  Setting<Engine> engine{this, "search.engine"};
  Setting<std::string> customEngine{this, "search.custom"};
  Setting<bool> sleepsTabs{this, "tabs.sleep"};
  Setting<bool> showsReading{this, "tabs.reading"};
  Setting<bool> shielded{this, "shield"};
  Setting<double> shieldListHours{this, "shield.lists.intervalHours"};
  Setting<bool> sponsorBlock{this, "sponsorblock"};
  Setting<std::set<std::string>> sponsorCategories{this, "sponsorblock.categories"};
  Setting<bool> youtubeAds{this, "youtube.ads"};
  Setting<bool> extensionsInPrivate{this, "extensions.private"};
  Setting<bool> passkeys{this, "passkeys"};
  Setting<std::filesystem::path> downloads{this, "downloads"};
  Setting<bool> asksWhereToSave{this, "downloads.ask"};
  Setting<bool> savesPasswords{this, "passwords.save"};
  Setting<bool> fillsPasswords{this, "passwords.fill"};
  Setting<bool> welcomed{this, "welcomed"};
  Setting<bool> autocorrect{this, "autocorrect"};
  Setting<bool> autoScroll{this, "autoscroll"};
  Setting<bool> fastPages{this, "pages.120"};
  Setting<bool> peeksLinks{this, "links.peek"};
  Setting<bool> littleLinks{this, "links.little"};
  Setting<bool> bookmarksBar{this, "bookmarks.bar"};
  Setting<bool> showsLinks{this, "links.show"};
  Setting<bool> floatFlicks{this, "float.flicks"};
  Setting<bool> floatsAway{this, "float.away"};
  Setting<bool> floatsOnLeave{this, "float.leave"};
  Setting<bool> installsUpdates{this, "update.install"};
  Setting<bool> usesSpaces{this, "spaces"};
  Setting<InterfaceLanguage::Choice> interfaceLanguage{this, "tongue"};

 private:
  void write(const std::string& key, bool value);
  void write(const std::string& key, double value);
  void write(const std::string& key, Look value);
  void write(const std::string& key, Glyph value);
  void write(const std::string& key, Engine value);
  void write(const std::string& key, const std::string& value);
  void write(const std::string& key, const std::set<std::string>& value);
  void write(const std::string& key, const std::filesystem::path& value);
  void write(const std::string& key, InterfaceLanguage::Choice value);

  void read(const Environment& environment);
  void wireEffects();

  Defaults& store_;
  PreferenceHooks& hooks_;
  bool benchRefused_ = false;
  bool passkeysPossible_ = false;
  bool tongueReady_ = false;
};

// Process-wide copies of four settings for code with no Preferences at hand; written only by it.
bool autoScrollOn();
bool showsLinksOn();
bool fastPagesOn();
bool floatFlicksOn();

}  // namespace tolva
