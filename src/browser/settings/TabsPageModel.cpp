/*
 * Builds the Tabs page as one card of rows from the stored preferences, keeping nothing itself.
 * Apart from the choice between letters and site icons, the rows are switches made by one helper.
 * The sidebar setting decides which switch takes the second place, so the card must be built again
 * when that setting changes.
 */
#include "browser/settings/TabsPageModel.h"

#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"

namespace tolva {

namespace {
// The setting supplies both the key, by which a press is handed back, and the current state. The
// texts are used as passed, so they must already be translated.
SettingsRow tabsToggle(const std::string& title, const std::string& detail, const Preferences::Setting<bool>& setting) {
  SettingsRow row{title, detail, SettingsRow::Control::toggle, setting.key()};
  row.on = setting.get();
  return row;
}
}  // namespace

SettingsCard TabsPageModel::rows(const Preferences& prefs) {
  SettingsCard card;
  card.push_back(tabsToggle(tr("Sidebar tabs"),
                            tr("A column on the left instead of a strip across the top. Drag the edge to resize; double-click to reset."),
                            prefs.sidebar));
  // Either branch adds exactly one row, so the rows after it keep their places. The switch left
  // out keeps its stored value and shows it again when the sidebar is turned the other way.
  if (prefs.sidebar.get())
    card.push_back(tabsToggle(tr("Hide the sidebar until the pointer reaches the edge"),
                              tr("The page takes the whole window; push against its left edge for the tabs. Ctrl+S keeps them out."),
                              prefs.sideHides));
  else
    card.push_back(tabsToggle(tr("Tabs along the bottom"),
                              tr("The strip sits under the page instead of above it. The window buttons stay at the top."),
                              prefs.chromeBottom));
  SettingsRow glyph{tr("Tabs show"), tr("Beside the title, and on a pinned square"), SettingsRow::Control::choice,
                    prefs.glyph.key()};
  // The order is tied to the index below: letters at 0, site icons at 1.
  glyph.options = {tr("Letters"), tr("Site icons")};
  // Anything other than icons counts as letters, so a segment is marked in either case.
  glyph.chosen = prefs.glyph.get() == Glyph::icons ? 1 : 0;
  card.push_back(glyph);
  card.push_back(tabsToggle(tr("Show the bookmarks bar"),
                            tr("Your bookmarks in a row above the page, folders opening as menus. It folds away with the tabs"),
                            prefs.bookmarksBar));
  card.push_back(tabsToggle(tr("Show how far you've read"), tr("The tab you're on fills with grey as you scroll down the page"),
                            prefs.showsReading));
  card.push_back(tabsToggle(tr("Sleep tabs you aren't using"),
                            tr("After half an hour away they come back where you left them. Pinned tabs, sound, calls and anything typed stay awake."),
                            prefs.sleepsTabs));
  // The detail warns that the desktop may take the same shortcuts first, in which case the keys do
  // not reach the browser.
  card.push_back(tabsToggle(tr("Spaces"),
                            tr("Separate sets of tabs, signed in where the others are or starting afresh, switched with Super+1–Super+9, two fingers sideways over the column, or the space's icon. Your desktop's own Super+1–Super+9, if it uses them, take those keys first."),
                            prefs.usesSpaces));
  return card;
}

}  // namespace tolva
