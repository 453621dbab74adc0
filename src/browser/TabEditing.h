#pragma once
#include <string>

namespace tolva {

class Browser;
class Tab;

// Committing the address or name of a tab edited where it stands: the draft is the tab list's, the
// search is the address entry's.
class TabEditing {
 public:
  explicit TabEditing(Browser& browser);
  TabEditing(const TabEditing&) = delete;
  TabEditing& operator=(const TabEditing&) = delete;

  void editTabAddress(Tab& tab);
  void commitTabAddress();
  void commitTabEdit();

 private:
  std::string shortTitle(const std::string& url) const;

  Browser& browser_;
};

}  // namespace tolva
