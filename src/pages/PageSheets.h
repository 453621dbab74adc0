#pragma once
#include "core/PageDialogs.h"

namespace tolva {

// Questions as small modal windows over the window that shows the tab's page; over the first visible
// window when the page is in none. They block only their own page: the strip, the menus and other tabs
// stay usable, and a question hides while its tab is not shown.
class PageSheets : public PageDialogs {
 public:
  void ask(Tab* tab, const Question& question, std::function<void(const Reply&)> done) override;
  void dismiss(Tab* tab) override;
  void chooseFiles(Tab* tab, bool folders, bool several,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void chooseSaveFile(const std::string& name, const std::filesystem::path& folder,
                      std::function<void(std::optional<std::filesystem::path>)> done) override;
};

}  // namespace tolva
