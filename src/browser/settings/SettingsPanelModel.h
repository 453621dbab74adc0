#pragma once
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

namespace tolva {

class Defaults;

// Which page the settings panel shows. The last page chosen is kept under "settings.page"; a missing or
// unknown value opens General. Opening the panel reads it; only a choice writes it.
class SettingsPanelModel {
 public:
  enum class Page { general, tabs, extensions, passwords, downloads, privacy, about };

  static const std::vector<Page>& pages();  // in chip order
  // How many page chips go to a row: all of them where they fit the room, else the fewest rows that fit,
  // filled evenly (the last row never much shorter than the others).
  static std::size_t chipsPerRow(const std::vector<int>& widths, int room, int gap);
  static const char* rawValue(Page page);
  static std::optional<Page> pageFromRaw(const std::string& raw);  // exact raw values only
  // The page title, translated.
  static std::string title(Page page);
  // A text kept under a key in the catalogue; `english` when the catalogue has no entry for the key.
  static std::string keyed(const std::string& key, const std::string& english);
  static constexpr const char* pageKey = "settings.page";
  static Page storedPage(const Defaults& store);

  explicit SettingsPanelModel(Defaults& store);
  Page page() const { return page_; }
  // A chip was clicked: shows that page and keeps it for the next opening.
  void choose(Page page);

  sigc::signal<void(Page)> changed;

 private:
  Defaults& store_;
  Page page_;
};

}  // namespace tolva
