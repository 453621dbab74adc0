#pragma once
#include <memory>
#include <vector>

#include <sigc++/connection.h>

#include "browser/Command.h"
#include "browser/KeyRules.h"
#include "core/Lifetime.h"

namespace Gtk {
class Widget;
}

namespace tolva {

class Browser;
class BrowserImport;
class ExtensionManager;
class Favicons;
class MainWindow;
class PageView;
class Passwords;
class Preferences;
class SecretClipboard;
class Tab;

// Saved passwords in the running browser: the one Passwords model with its hooks filled from the
// browser, the forms script in every page and each page's forms reports, and the views the model shows
// in the window (the save question, the passwords panel, the list under a sign-in box).
// The browser's `panels.passwordsShown` and `panels.passwordsSearch` are the observable ones; the model follows them both ways.
class PasswordWiring {
 public:
  // The forms script for every page built from now on.
  static void provideScript();

  // While an enabled one of the installed `extensions` has switched password saving off, none is offered.
  PasswordWiring(Browser& browser, Preferences& prefs, const ExtensionManager* extensions = nullptr);
  ~PasswordWiring();
  PasswordWiring(const PasswordWiring&) = delete;
  PasswordWiring& operator=(const PasswordWiring&) = delete;

  // A page of a tab was built: its forms reports reach the model. Lives as long as the page.
  void watch(Tab& tab, PageView& page);
  // The window exists: the model's views go into it.
  void place(MainWindow& window);
  // The window's keys: whether the list under a sign-in box is up and has a marked line.
  void markKeys(KeyState& state) const;
  // Runs the commands of that list (move, pick, clear); false for any other command.
  bool perform(Command command, int argument);

  Passwords& passwords() { return *passwords_; }
  // Other browsers' import, offered at the panel's foot; none: only the CSV file.
  void useImport(BrowserImport* import) { import_ = import; }
  // The sites' icons for the panel's tiles; none: their letters.
  void useIcons(Favicons* icons) { icons_ = icons; }

 private:
  void showOffer();
  void showPanel();
  void showSuggestion();
  void dropLater(Gtk::Widget* widget);

  Browser& browser_;
  const ExtensionManager* extensions_;
  std::unique_ptr<Passwords> passwords_;
  std::unique_ptr<SecretClipboard> clipboard_;
  MainWindow* window_ = nullptr;
  BrowserImport* import_ = nullptr;
  Favicons* icons_ = nullptr;
  Gtk::Widget* list_ = nullptr;  // the list under a sign-in box, laid over the stage
  std::vector<sigc::connection> connections_;
  Lifetime lifetime_;
};

}  // namespace tolva
