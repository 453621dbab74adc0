#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

class Tab;

// The browser's calls into the page scripts of a tab, all in the program's world, the reader's apart.
// Texts reach the scripts as arguments, never as source. A yes-or-no answer counts as yes only when the
// page answers the Boolean true; a missing script answers no.
class PageCalls {
 public:
  static void veilOn(Tab& tab);
  static void veilOff(Tab& tab);
  static void peek(Tab& tab, const std::string& selector, const std::string& css);
  static void unpeek(Tab& tab, const std::string& css);
  static void fill(Tab& tab, const std::string& user, const std::string& password, std::function<void(bool)> done);
  // Only a page that exists hears it; none is built for it.
  static void pushStoreState(Tab& tab, const std::vector<std::string>& installed, const std::optional<std::string>& busy);
  static void hasPassword(Tab& tab, std::function<void(bool)> done);
  // Reading mode on or off. `answered(false)` when there was nothing to read (the browser toasts).
  static void toggleReader(Tab& tab, std::function<void(bool found)> answered);
};

}  // namespace tolva
