#pragma once
#include <functional>
#include <string>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/trackable.h>

#include "browser/Command.h"
#include "browser/KeyRules.h"
#include "browser/MenuCommands.h"
#include "pages/BrowserWindowControl.h"
#include "window/Chrome.h"

namespace Gtk {
class Widget;
}

namespace tolva {

class Browser;
class Favicons;
class History;
class MainWindow;
class Page;
class Preferences;
class Tab;
class TolvaApp;

// Ties the window to the browser model: the current tab's page in the stage with its failure, cover and
// floating notice; the chrome, toast and hide-mode banner from the browser's flags and the settings; menu
// and key commands to browser operations; links from other programs; the session written at quit.
class BrowserBinding : public sigc::trackable, public BrowserWindowControl {
 public:
  // The widget of a tab's page (the page layer answers it); empty: pages show no widget.
  using PageWidget = std::function<Gtk::Widget*(Page&)>;

  BrowserBinding(Browser& browser, Preferences& prefs, TolvaApp& app, PageWidget pageWidget);
  ~BrowserBinding() override;

  // Attaches a newly made main window. Its perform and keyState are the composition root's, which
  // reach `perform` and `keyState` here.
  void attach(MainWindow& window);
  // Closes the attached main window.
  void closeWindow() override;
  // Runs a command through Commands; commands of areas that have no browser operation yet (bookmarks,
  // hiding elements, reading mode, the floating video, the inspector, sharing) go to `fallback`.
  void perform(Command command, int argument);

  KeyState keyState() const;
  MenuState menuState() const;
  Chrome chrome() const;

  // Where those commands go once their areas exist; unset, they do nothing.
  std::function<void(Command, int)> fallback;

  // A little window for a link; `present` false makes it without bringing it to the front.
  void openLittle(const std::string& url, bool present = true);

  // The History menu's visited lines follow the store, and their icons the cache (the store comes after the
  // binding).
  void watchHistoryLines(History& history, Favicons& icons);

 private:
  void watchCurrent();
  void watchBookmarks();
  void refreshSoon();
  void refresh();
  void editFailedAddress();
  // Shows or hides the address field; when it has just gone, the page takes the keyboard.
  void showOmnibox();
  // The current tab's page takes the keyboard on the next turn, unless the address field shows or a tab
  // is being renamed.
  void focusPageIfIdle();
  void focusPage();

  Browser& browser_;
  Preferences& prefs_;
  TolvaApp& app_;
  PageWidget pageWidget_;
  MainWindow* window_ = nullptr;
  std::vector<sigc::connection> tabWatch_;
  std::vector<sigc::connection> watch_;
  bool queued_ = false;
  sigc::connection idle_;
  bool omniboxShown_ = false;
  bool focusOnStart_ = false;  // the current page was to take the focus while it waited to start
  sigc::connection focusIdle_;
};

}  // namespace tolva
