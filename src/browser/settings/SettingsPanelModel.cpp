#include "browser/settings/SettingsPanelModel.h"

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
  return "general";
}

std::optional<SettingsPanelModel::Page> SettingsPanelModel::pageFromRaw(const std::string& raw) {
  for (Page page : pages())
    if (raw == rawValue(page)) return page;
  return std::nullopt;
}

std::string SettingsPanelModel::keyed(const std::string& key, const std::string& english) {
  std::string text = tr(key);
  return text == key ? english : text;
}

std::string SettingsPanelModel::title(Page page) {
  static const char* const english[] = {"General", "Tabs", "Extensions", "Passwords", "Downloads", "Privacy", "About"};
  return keyed(std::string("settings.") + rawValue(page), english[static_cast<int>(page)]);
}

SettingsPanelModel::Page SettingsPanelModel::storedPage(const Defaults& store) {
  return pageFromRaw(store.string(pageKey).value_or("")).value_or(Page::general);
}

SettingsPanelModel::SettingsPanelModel(Defaults& store) : store_(store), page_(storedPage(store)) {}

void SettingsPanelModel::choose(Page page) {
  page_ = page;
  store_.set(pageKey, rawValue(page));
  changed.emit(page);
}

}  // namespace tolva
