/*
 * Keeps track of the page the settings panel shows and remembers it in the store under one key.
 * Pages are stored by a raw name, which pageFromRaw() maps back by comparing against the same
 * names rawValue() gives. The rest is help for the page chips: translated titles and how many fit
 * in a row.
 */
#include "browser/settings/SettingsPanelModel.h"

#include <algorithm>

#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"

namespace tolva {

const std::vector<SettingsPanelModel::Page>& SettingsPanelModel::pages() {
  static const std::vector<Page> all = {Page::general,   Page::tabs,    Page::extensions, Page::passwords,
                                        Page::downloads, Page::privacy, Page::about};
  return all;
}

const char* SettingsPanelModel::rawValue(Page page) {
  switch (page) {
    case Page::general: return "general";
    case Page::tabs: return "tabs";
    case Page::extensions: return "extensions";
    case Page::passwords: return "passwords";
    case Page::downloads: return "downloads";
    case Page::privacy: return "privacy";
    case Page::about: return "about";
  }
  // Reached only by a value outside the enum; it falls back to the same page as storedPage().
  return "general";
}

std::optional<SettingsPanelModel::Page> SettingsPanelModel::pageFromRaw(const std::string& raw) {
  for (Page page : pages())
    if (raw == rawValue(page)) return page;
  return std::nullopt;
}

// Relies on tr() handing back the key itself when there is no entry, so getting the key back
// counts as missing.
std::string SettingsPanelModel::keyed(const std::string& key, const std::string& english) {
  std::string text = tr(key);
  return text == key ? english : text;
}

std::string SettingsPanelModel::title(Page page) {
  static const char* const english[] = {"General", "Tabs", "Extensions", "Passwords", "Downloads", "Privacy", "About"};
  // The English titles are indexed by the enum's numeric value, so the array must follow the order
  // of the enum, not that of pages().
  return keyed(std::string("settings.") + rawValue(page), english[static_cast<int>(page)]);
}

SettingsPanelModel::Page SettingsPanelModel::storedPage(const Defaults& store) {
  return pageFromRaw(store.string(pageKey).value_or("")).value_or(Page::general);
}

SettingsPanelModel::SettingsPanelModel(Defaults& store) : store_(store), page_(storedPage(store)) {}

// The page is set and stored before the signal goes out, so listeners already see the new state.
// Choosing the current page again also emits.
void SettingsPanelModel::choose(Page page) {
  page_ = page;
  store_.set(pageKey, rawValue(page));
  changed.emit(page);
}

// Tries one row, then two, and so on, until every row fits. Four chips of 50 with gap 10 and room
// 110 need 230 in one row; in two rows each needs 50 + 10 + 50 = 110, which just fits, so the
// answer is 2.
std::size_t SettingsPanelModel::chipsPerRow(const std::vector<int>& widths, int room, int gap) {
  const std::size_t n = widths.size();
  if (n == 0) return 1;
  for (std::size_t rows = 1; rows < n; ++rows) {
    // Rounds up so that no chip is left over: 7 chips in 2 rows give (7 + 1) / 2 = 4, making rows
    // of 4 and 3.
    const std::size_t per = (n + rows - 1) / rows;
    bool fits = true;
    for (std::size_t start = 0; start < n && fits; start += per) {
      int width = 0;
      for (std::size_t i = start; i < std::min(n, start + per); ++i) width += widths[i] + (i > start ? gap : 0);
      fits = width <= room;
    }
    if (fits) return per;
  }
  // One chip per row is the last resort, returned even if a chip is wider than the room. A single
  // chip also ends here, since the loop does not run for it.
  return 1;
}

}  // namespace tolva
