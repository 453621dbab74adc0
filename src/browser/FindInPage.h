#pragma once
#include <optional>
#include <string>

#include <sigc++/trackable.h>

#include "core/Published.h"

namespace tolva {

class Browser;

// Finding text on the current tab's page: whether the find bar is open, the text sought, and what the
// page answered. The find bar observes it; a new needle searches at once.
class FindInPage : public sigc::trackable {
 public:
  explicit FindInPage(Browser& browser);
  FindInPage(const FindInPage&) = delete;
  FindInPage& operator=(const FindInPage&) = delete;

  Published<bool> finding{false};
  Published<std::string> needle;
  Published<bool> missed{false};
  Published<int> focusRequest{0};          // the find field takes the focus on each change
  Published<std::optional<unsigned>> count;  // matches of the last answered search

  void show();
  void search(bool forward);
  void close();

 private:
  Browser& browser_;
  unsigned tag_ = 0;
};

}  // namespace tolva
