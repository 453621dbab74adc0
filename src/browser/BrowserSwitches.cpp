// The preferences the browser follows, and settings whose change is told in a toast.
#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "shield/Shield.h"

namespace tolva {

void Browser::attachPreferences(Preferences& prefs) {
  prefs_ = &prefs;
  prefs.usesSpaces.changed.connect(sigc::track_obj([this](const bool& on) { spaces.usesSpacesChanged(on); }, *this));
  // A bubble shown when the setting goes off would stay: the pages no longer report the pointer leaving.
  prefs.showsLinks.changed.connect(sigc::track_obj([this](const bool&) { linkStatus().hide(); }, *this));
  followSwitches(prefs);
  sidebar.follow(prefs);
}

Preferences& Browser::prefs() const { return prefs_ ? *prefs_ : Preferences::shared(); }

void Browser::followSwitches(Preferences& prefs) {
  // Each toast names the value the setting is about to take.
  prefs.shielded.changed.connect(sigc::track_obj([this](const bool& on) { announce(Shield::switchNotice(on)); }, *this));
  prefs.passkeys.changed.connect(sigc::track_obj([this](const bool& on) {
    announce(on ? tr("Passkeys offered again — reload the page") : tr("Sites will ask for a password instead"));
  }, *this));
  prefs.autocorrect.changed.connect(sigc::track_obj([this](const bool& on) {
    announce(on ? tr("Spell checking on") : tr("Spell checking off"));
  }, *this));
}

}  // namespace tolva
