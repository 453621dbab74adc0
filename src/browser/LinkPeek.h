#pragma once
#include <memory>
#include <string>

#include <sigc++/trackable.h>

namespace tolva {

class Browser;
class Tab;

// A link's page shown over the window in a tab that is not in the list (`Browser::peekTab`). Whoever
// clears `peekTab` closes the peek: the tab it held is disposed of, unless it joined the list.
class LinkPeek : public sigc::trackable {
 public:
  explicit LinkPeek(Browser& browser);
  LinkPeek(const LinkPeek&) = delete;
  LinkPeek& operator=(const LinkPeek&) = delete;

  // Opens a web address (http or https only) from a tab, private when that tab is; false for others.
  static bool open(Browser& browser, const std::string& url, Tab* from);
  static void close(Browser& browser);
  // The peeked tab joins the list after the current tab and is selected, page and history kept.
  static void promote(Browser& browser);

 private:
  Browser& browser_;
  std::shared_ptr<Tab> shown_;
};

}  // namespace tolva
