#pragma once
#include <vector>

#include <sigc++/connection.h>

namespace tolva {

class Browser;
class PageBuilder;
class Preferences;

// Settings that add or take away one of the program's page scripts reach the pages already open: the
// middle-button scroll starts or goes quiet in every page at once, and each tab's script list follows the
// new value at its next load (the passkey scripts in the tabs of the current space only).
class PageSwitches {
 public:
  PageSwitches(PageBuilder& pages, Preferences& prefs);
  ~PageSwitches();
  PageSwitches(const PageSwitches&) = delete;
  PageSwitches& operator=(const PageSwitches&) = delete;

  void attach(Browser* browser) { browser_ = browser; }

 private:
  void autoScrollChanged(bool on);
  // Once the setting has stored its new value, which the script lists read.
  void reinstallLater(bool parkedToo);

  PageBuilder& pages_;
  Browser* browser_ = nullptr;
  std::vector<sigc::connection> connections_;
  sigc::connection later_;
  bool laterParked_ = false;
};

}  // namespace tolva
