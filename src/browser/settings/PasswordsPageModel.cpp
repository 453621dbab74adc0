/*
 * Builds the Passwords page as two cards: the first holds the way into the saved passwords and the
 * switches, the second only the import row. Switch states come from the preferences, while the
 * gathered facts change some wording and decide whether the row for refused sites appears. It
 * reads both inputs and keeps nothing.
 */
#include "browser/settings/PasswordsPageModel.h"

#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"

namespace tolva {

std::vector<SettingsCard> PasswordsPageModel::cards(const Preferences& prefs, const SettingsFacts& facts) {
  SettingsCard first;
  // This row and the import row at the end share the key "openPasswords", so a press on either is
  // handed back as the same action.
  SettingsRow open{tr("Your passwords"), tr("In your keyring, shown once you confirm it's you"),
                   SettingsRow::Control::button, "openPasswords"};
  open.label = tr("Open…");
  first.push_back(open);

  SettingsRow save{tr("Offer to save passwords"),
                   facts.savingOwner ? tr("%@ does the saving — it asked Tolva not to offer", {*facts.savingOwner})
                                     : tr("Asked once per site, never again for a site you refuse"),
                   SettingsRow::Control::toggle, prefs.savesPasswords.key()};
  // An extension that took over saving changes only the detail text; the switch still shows the
  // stored setting.
  save.on = prefs.savesPasswords.get();
  first.push_back(save);

  SettingsRow fill{tr("Fill in sign-ins"), tr("Click a sign-in box and the accounts kept for the site hang from it"),
                   SettingsRow::Control::toggle, prefs.fillsPasswords.key()};
  fill.on = prefs.fillsPasswords.get();
  first.push_back(fill);

  // No platform authenticator exists here: only security keys and the passkeys pages bring.
  SettingsRow passkeys{tr("Offer passkeys"),
                       prefs.passkeysPossible() ? tr("A security key, on sites that offer one")
                                                : tr("This build can’t use passkeys — sites will keep using passwords"),
                       SettingsRow::Control::toggle, prefs.passkeys.key()};
  // The stored choice is shown even where passkeysPossible() is false; only the detail differs
  // then.
  passkeys.on = prefs.passkeys.get();
  first.push_back(passkeys);

  // The row exists only while there is something to forget, so its count is at least 1.
  if (!facts.neverAsked.empty()) {
    SettingsRow never{tr("Sites never asked"),
                      tr("%d sites told to stop offering", {std::to_string(facts.neverAsked.size())}),
                      SettingsRow::Control::button, "forgetNever"};
    never.label = tr("Forget");
    first.push_back(never);
  }

  SettingsRow bring{tr("Bring yours in"), tr("From Chrome, Chromium, Brave, Edge or Vivaldi on this computer — nothing leaves it"),
                    SettingsRow::Control::button, "openPasswords"};
  bring.label = tr("Import…");
  return {first, {bring}};
}

}  // namespace tolva
