#pragma once
#include <functional>
#include <optional>
#include <string>

namespace tolva {

class Tab;

// What the browser asks of the page engine and the desktop for a tab: find, print, pause its media, the
// clipboard and handing an address to another application. PageDelegate fills in the real ones; tests
// their own, and an unset one does nothing.
struct PageServices {
  std::function<void(Tab&, const std::string& needle, bool forward, std::function<void(unsigned)>)> finder;
  std::function<std::optional<std::string>(const std::string& scheme)> outsideApp;  // handler's name
  std::function<void(const std::string& url)> launchOutside;
  std::function<void(const std::string& text)> copyText;
  std::function<void(Tab&)> printer;
  std::function<void(Tab&)> pauseMedia;
};

}  // namespace tolva
