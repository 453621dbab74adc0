#pragma once
#include <memory>

#include <sigc++/connection.h>

#include "core/Lifetime.h"

namespace tolva {

class Browser;
class MainWindow;
class Preferences;
class WelcomeFlow;
class WelcomeImport;
class WelcomePanel;
class DefaultBrowser;

// The welcome sequence in the running browser: shown at a start of a profile that has not been welcomed
// and whenever the browser's `panels.welcoming` turns on (the "Welcome…" menu item); each showing gets a
// fresh flow and panel. The import it offers is handed in; until one is, none is offered.
class WelcomeWiring {
 public:
  // `import` may be null: the import page then says that no browser was found. It must outlive this.
  WelcomeWiring(Browser& browser, Preferences& prefs, WelcomeImport* import);
  ~WelcomeWiring();
  WelcomeWiring(const WelcomeWiring&) = delete;
  WelcomeWiring& operator=(const WelcomeWiring&) = delete;

  // The window exists: the panel goes over it while welcoming.
  void place(MainWindow& window);

 private:
  void follow();
  void keepFocus();

  Browser& browser_;
  Preferences& prefs_;
  std::unique_ptr<WelcomeImport> none_;
  WelcomeImport* import_;
  std::unique_ptr<DefaultBrowser> desktop_;
  std::unique_ptr<WelcomeFlow> flow_;
  WelcomePanel* panel_ = nullptr;
  MainWindow* window_ = nullptr;
  sigc::connection welcoming_, focus_, windowGone_;
  Lifetime lifetime_;
};

}  // namespace tolva
