#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/welcome/WelcomeDefaultBrowser.h"

namespace tolva {

// Whether this program opens web links, and making it so, through GIO's defaults for the link and page
// types (the desktop's mimeapps.list) with our desktop file "tolva.desktop". Nothing runs through a shell.
class DefaultBrowser : public WelcomeDefaultBrowser {
 public:
  static constexpr const char* desktopFile = "tolva.desktop";

  // The types a web browser is the default for.
  static const std::vector<std::string>& contentTypes();
  // Our desktop entry for an executable; nothing when the path cannot stand in one.
  static std::optional<std::string> desktopEntry(const std::string& executable);
  // When no "tolva.desktop" is installed where the desktop looks, writes one for this program into the
  // user's applications folder. Call before anything asks GIO about applications.
  static void ensureDesktopEntry();

  bool isDefault() override;
  // Completes once, on the main loop, with whether every type took the change.
  void makeDefault(std::function<void(bool)> done) override;
};

}  // namespace tolva
