#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <giomm/menu.h>
#include <gdkmm/texture.h>
#include <giomm/simpleaction.h>
#include <gtkmm/application.h>

#include "app/Links.h"
#include "browser/Command.h"
#include "browser/MenuCommands.h"
#include "places/BookmarkMenuModel.h"

namespace tolva {

class Clock;
class MainWindow;

// The application: one instance per user over D-Bus, one main window, the menu bar with its actions and
// accelerators, links from other programs (command line or D-Bus activation), and the writing of all
// pending state when it quits. The browser side attaches through `windowMade` and the hooks.
class TolvaApp : public Gtk::Application {
 public:
  static Glib::RefPtr<TolvaApp> create(Clock& clock);
  // "app.tolva.browser", or an id of its own for every test probe so parallel runs never meet.
  static std::string applicationId();

  ~TolvaApp() override;

  MainWindow* window() const { return window_; }
  Links& links() { return links_; }

  // Hooks of the browser side.
  std::function<void(Command, int)> perform;
  std::function<MenuState()> menuState;
  std::function<void(MainWindow&)> windowMade;  // the place to install Links targets and observers

  // Greys out, hides and checks the menu items for the browser's state; run after every change.
  void refreshMenus();
  // The History menu's page lines: newest visits and newest closed tabs (the section disappears when empty).
  void setHistoryLines(const std::vector<MenuCommands::PageLine>& visited,
                       const std::vector<MenuCommands::PageLine>& closed);
  // The cached icon of a favicon key (the appearance's variant first), or none; a line without one is text only.
  std::function<Glib::RefPtr<Gdk::Texture>(const std::string& key)> lineIcon;

  // The Bookmarks menu's part after its fixed items, as the bookmark menu model gives it.
  void setBookmarkItems(const std::vector<BookmarkMenuModel::Item>& items);
  // A bookmark item chosen: its address (the action "app.open-bookmark" with it as target).
  std::function<void(const std::string& url)> openBookmark;

  Glib::RefPtr<Gio::SimpleAction> action(const std::string& name) const;

  // Quitting as the Quit item does: the window closes and everything pending is written.
  void quitNow();
  // SIGTERM, SIGINT and SIGHUP quit through `quitNow` on the main loop (the program's, not the tests').
  void quitOnSignals();

 protected:
  explicit TolvaApp(Clock& clock);
  void on_startup() override;
  void on_activate() override;
  void on_open(const type_vec_files& files, const Glib::ustring& hint) override;
  void on_shutdown() override;

 private:
  void buildMenus();
  void dispatch(Command command, int argument = 0);
  // Puts the history lines that have an icon into their custom slots of the window's menu bar.
  void placeLineIcons();

  struct IconLine {
    std::string slot, title;
    Glib::RefPtr<Gdk::Texture> icon;
    std::string action;
    Glib::VariantBase target;
    bool placed = false;
  };

  Clock& clock_;
  Links links_;
  MainWindow* window_ = nullptr;
  std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> actions_;
  std::map<Command, std::string> names_;
  Glib::RefPtr<Gio::Menu> visited_, closed_, historyMenu_;
  Glib::RefPtr<Gio::MenuItem> closedSection_;
  std::string foldLabelShown_;
  Glib::RefPtr<Gio::Menu> viewMenu_;
  Glib::RefPtr<Gio::Menu> bookmarksMenu_, bookmarkItems_;
  Glib::RefPtr<Gio::MenuItem> bookmarkSection_;
  bool bookmarksShown_ = false;
  int foldIndex_ = -1;
  bool closedShown_ = false;
  std::vector<MenuCommands::PageLine> visitedLines_, closedLines_;  // as last shown
  std::vector<bool> iconsShown_;  // whether each line had its icon when last shown
  bool linesSet_ = false;
  std::vector<IconLine> iconLines_;  // the shown lines that stand as custom rows
  unsigned lineRound_ = 0;
  std::vector<guint> signalSources_;
};

}  // namespace tolva
