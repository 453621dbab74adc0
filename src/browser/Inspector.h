#pragma once

namespace tolva {

class Browser;

// The web inspector items. They act on the current tab's page (built when needed); a blank tab has none.
// Inspect Element and JavaScript Console only open the inspector: the engine has no call for its element
// picker or console.
class Inspector {
 public:
  explicit Inspector(Browser& browser);
  Inspector(const Inspector&) = delete;
  Inspector& operator=(const Inspector&) = delete;

  void toggle();
  void pickElement();
  void showConsole();

 private:
  Browser& browser_;
};

}  // namespace tolva
