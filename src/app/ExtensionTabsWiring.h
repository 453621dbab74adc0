#pragma once
#include <memory>

#include <sigc++/connection.h>

namespace tolva {

class Browser;
class ExtensionTabAdapters;
class ExtensionWindowFacts;
class ExtensionWiring;
class MainWindow;

// The browser's tabs and window shown to the extension engine: starts the adapters once the session is
// restored, gives the manager the tabs and windows it opens for extensions, and tells the engine about
// the window's focus.
class ExtensionTabsWiring {
 public:
  ExtensionTabsWiring(Browser& browser, ExtensionWiring& extensions);
  ~ExtensionTabsWiring();
  ExtensionTabsWiring(const ExtensionTabsWiring&) = delete;
  ExtensionTabsWiring& operator=(const ExtensionTabsWiring&) = delete;

  void attach(MainWindow& window);
  ExtensionTabAdapters& adapters() { return *adapters_; }

 private:
  ExtensionWiring& extensions_;
  std::unique_ptr<ExtensionTabAdapters> adapters_;
  std::unique_ptr<ExtensionWindowFacts> facts_;
  sigc::connection focus_;  // the window may outlive the engine at the very end
};

}  // namespace tolva
