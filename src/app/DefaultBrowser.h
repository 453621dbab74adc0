#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tolva {

// Whether this program opens web links, and asking the desktop to make it so, through xdg-settings with
// our desktop file "tolva.desktop". Run as an argument list, never through a shell.
struct DefaultBrowser {
  static constexpr const char* desktopFile = "tolva.desktop";

  static std::vector<std::string> queryCommand() { return {"xdg-settings", "get", "default-web-browser"}; }
  static std::vector<std::string> setCommand() { return {"xdg-settings", "set", "default-web-browser", desktopFile}; }
  // The answer of the query names us.
  static bool answerIsUs(const std::string& answer);

  static bool isDefault();
  // Completes once, on the main loop, with whether the change went through.
  static void makeDefault(std::function<void(bool)> done);
};

}  // namespace tolva
