/*
 * Builds the General page as a single card: each row takes its state from the stored preferences,
 * and the default-browser row takes it from the gathered facts. Nothing is kept between calls, so
 * a changed setting shows once the rows are built again. Segmented and menu rows carry a position
 * into their own option list, which ties the two index helpers to the order in which the options
 * are written. The card has one more row, a text field, while the custom search engine is chosen.
 */
#include "browser/settings/GeneralPageModel.h"

#include "browser/settings/SettingsPanelModel.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"

namespace tolva {

namespace {

// Builds a switch whose key is the setting's own key, which is how a press finds its way back to
// that setting. The title and detail go in as given, so callers pass them already translated.
SettingsRow toggle(const std::string& title, const std::string& detail, const Preferences::Setting<bool>& setting) {
  SettingsRow row{title, detail, SettingsRow::Control::toggle, setting.key()};
  row.on = setting.get();
  return row;
}

// Gives a position in the Light, Dark, System list that rows() writes out, so the two must be
// reordered together. A value other than light or dark lands on System, at 2.
int lookIndex(Look look) { return look == Look::light ? 0 : look == Look::dark ? 1 : 2; }

// Positions follow the list System, English, Русский in rows(): en gives 1, ru gives 2, and any
// other choice falls back to 0, System.
int languageIndex(InterfaceLanguage::Choice choice) {
  return choice == InterfaceLanguage::Choice::en ? 1 : choice == InterfaceLanguage::Choice::ru ? 2 : 0;
}

}  // namespace

std::string GeneralPageModel::engineDetail(Engine engine, const std::string& customTemplate) {
  if (engine != Engine::custom) return tr("Where words that aren't an address go");
  // The host is named only once one can be taken from the template. Until then the hint below
  // explains the form the template needs, with %s marking where the words go.
  if (customEngineHost(customTemplate)) return tr("Words go to %@", {engineName(Engine::custom, customTemplate)});
  return tr("An http or https address with %s where the words go. Until then, Google");
}

SettingsCard GeneralPageModel::rows(const Preferences& prefs, const SettingsFacts& facts) {
  SettingsCard card;
  // The key and label are the same in both states. What differs is the control: a check has
  // nothing to press, so the action is offered only while another browser is the default.
  SettingsRow browser{tr("Default browser"),
                      facts.isDefaultBrowser ? tr("Tolva already opens links from other apps")
                                             : tr("Mail, chat and the rest still send links elsewhere"),
                      facts.isDefaultBrowser ? SettingsRow::Control::check : SettingsRow::Control::prominent,
                      "makeDefault"};
  browser.label = tr("Make default");
  card.push_back(browser);

  SettingsRow engine{tr("Search engine"), engineDetail(prefs.engine.get(), prefs.customEngine.get()),
                     SettingsRow::Control::menu, prefs.engine.key()};
  for (Engine e : allEngines()) {
    // Engine names are shown as written in every language.
    engine.options.push_back(e == Engine::custom ? "Custom" : engineName(e, ""));
    // The option was pushed just above, so its position is the size less one: a match on the third
    // engine gives 3 - 1 = 2. If no listed engine matches the stored one, chosen stays empty.
    if (e == prefs.engine.get()) engine.chosen = static_cast<int>(engine.options.size() - 1);
  }
  card.push_back(engine);
  if (prefs.engine.get() == Engine::custom) {
    // The field has no title, and its detail is the stored template itself, passed untranslated
    // because it is the text being edited. The label is the sample shown while that text is empty.
    SettingsRow field{"", prefs.customEngine.get(), SettingsRow::Control::field, prefs.customEngine.key()};
    field.label = tr(templateSample);
    card.push_back(field);
  }

  SettingsRow look{tr("Appearance"), tr("Light, dark, or whatever the system is doing — pages follow it too"),
                   SettingsRow::Control::choice, prefs.look.key()};
  // This order is what lookIndex() counts on; moving an entry here alone would mark the wrong look
  // as chosen.
  look.options = {tr("Light"), tr("Dark"), tr("System")};
  look.chosen = lookIndex(prefs.look.get());
  card.push_back(look);

  SettingsRow interfaceLanguage{SettingsPanelModel::keyed("lang.label", "Language"),
                     SettingsPanelModel::keyed("lang.detail", "The language of Tolva's own words; pages keep theirs"),
                     SettingsRow::Control::choice, prefs.interfaceLanguage.key()};
  // The two language names are not translated, so they read the same whatever the interface
  // language is. The order must agree with languageIndex().
  interfaceLanguage.options = {SettingsPanelModel::keyed("lang.system", "System"), "English", "Русский"};
  interfaceLanguage.chosen = languageIndex(prefs.interfaceLanguage.get());
  card.push_back(interfaceLanguage);

  card.push_back(toggle(tr("Check spelling as you type"),
                        tr("Misspelt words inside pages are underlined, in the language of the interface"),
                        prefs.autocorrect));
  card.push_back(toggle(tr("Peek at a link with a shift-click"),
                        tr("Its page opens in a panel over the one you're reading. Escape puts it away; the other button keeps it as a tab"),
                        prefs.peeksLinks));
  card.push_back(toggle(tr("Open links from other apps in a small window"),
                        tr("To read and close, or keep with Open in Tolva (Ctrl+O)"), prefs.littleLinks));
  card.push_back(toggle(tr("Show where links go"), tr("Point at a link and its address shows at the bottom of the page"),
                        prefs.showsLinks));
  card.push_back(toggle(tr("Scroll with the middle button"),
                        tr("Click the wheel on a page, then move the mouse up or down to scroll, as on Windows. Click again to stop"),
                        prefs.autoScroll));
  card.push_back(toggle(tr("Pages at 120 Hz"),
                        tr("Animations and scrolling in pages at up to 120 frames a second on a screen that can, instead of 60. Uses more power. Open tabs follow when reloaded"),
                        prefs.fastPages));
  card.push_back(toggle(tr("Flick the floating video to a corner"),
                        tr("Two fingers on it send it to the corner or edge they point at, instead of pushing it along. Dragging still puts it anywhere"),
                        prefs.floatFlicks));
  card.push_back(toggle(tr("Float the video when you switch tabs"),
                        tr("A video playing on YouTube and the like comes out into its floating window when you go to another tab, and back when you return. Ctrl+Shift+P still floats one by hand"),
                        prefs.floatsOnLeave));
  card.push_back(toggle(tr("Float the video when you switch apps"),
                        tr("A video playing on the site you're on comes out into its floating window as another app comes to the front, and goes back into its tab when you return"),
                        prefs.floatsAway));
  card.push_back(toggle(tr("Let a script drive Tolva"),
                        tr("A local socket for testing. Its tabs open beside yours with a flask on them and never take over — see ./bench"),
                        prefs.bench));
  return card;
}

}  // namespace tolva
