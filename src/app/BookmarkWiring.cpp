/*
 * Builds the dropdown, the panel and the bar over one bookmark store and icon cache, and turns
 * what is chosen in them into calls on the browser. The panel follows the bookmarking flag: its
 * callbacks ask the browser's panel model to close, and the layer is hidden from here once the
 * flag turns false. The callbacks capture this object, so it has to outlive the views it fills. An
 * importer counts only if it is handed in before the panel is built.
 */
#include "app/BookmarkWiring.h"

#include <memory>

#include <glibmm/main.h>
#include <gtkmm/popover.h>

#include "app/ControlKey.h"
#include "browser/Browser.h"
#include "browser/welcome/BrowserImport.h"
#include "core/Preferences.h"
#include "core/Soon.h"
#include "pages/Tab.h"
#include "panels/BookmarksDropdown.h"
#include "panels/BookmarksPanel.h"
#include "panels/Panels.h"
#include "places/Bookmarks.h"
#include "window/BookmarksBar.h"
#include "window/MainWindow.h"

namespace tolva {

using Panel = PanelsModel::Panel;

BookmarkWiring::BookmarkWiring(Browser& browser, Bookmarks& store, Favicons& icons)
    : browser_(browser), store_(store), icons_(icons) {}

bool BookmarkWiring::open(const std::string& url, bool newTab) { return browser_.bookmarkActions.openBookmarkClosingPanels(url, newTab); }

void BookmarkWiring::fillDropdown(Gtk::Popover& popover) {
  BookmarksDropdown::Actions actions;
  // Ctrl is read when a bookmark is opened, not when the dropdown is built, so each choice decides
  // for itself about a new tab.
  actions.open = [this](const std::string& url) { open(url, ControlKey::held()); };
  actions.askName = [this](std::function<void(const std::string&)> done) { browser_.bookmarkActions.askFolderName(std::move(done)); };
  actions.addThisPage = [this] { browser_.bookmarkActions.bookmarkThisPage(); };
  actions.newFolder = [this] { browser_.bookmarkActions.askNewFolder(std::nullopt); };
  actions.manage = [this] { browser_.panels.show(Panel::bookmarksMenu); };
  auto* dropdown = Gtk::make_managed<BookmarksDropdown>(store_, icons_, std::move(actions));
  popover.set_child(*dropdown);
  // Each showing starts with every folder closed.
  popover.signal_show().connect([dropdown] { dropdown->outline().closeAll(); }, false);
}

void BookmarkWiring::place(MainWindow& window) {
  using Layer = Panels::Layer;
  auto* panels = &window.panels();
  auto follow = [this, panels](bool shown) {
    if (!shown) {
      // Not inside the panel's own click: it goes after the event.
      Soon::run([this, panels] {
        // The flag is read again, since the panel may have been asked for anew before this ran.
        if (!browser_.panels.bookmarking()) panels->hide(Layer::bookmarks);
      });
      return;
    }
    // If the flag goes true, false and true within one turn, the queued hide has not run yet, and
    // the panel still up is kept.
    if (panels->shown(Layer::bookmarks)) return;
    BookmarksPanel::Actions actions;
    actions.open = [this](const std::string& url) { open(url, ControlKey::held()); };
    actions.askName = [this](std::function<void(const std::string&)> done) { browser_.bookmarkActions.askFolderName(std::move(done)); };
    actions.newFolder = [this] { browser_.bookmarkActions.askNewFolder(std::nullopt); };
    actions.close = [this] { browser_.panels.close(Panel::bookmarksMenu); };
    // The browsers found now, each bringing in its bookmarks (with their icons) alone.
    if (import_)
      for (const auto& source : import_->sources())
        actions.bringIn.emplace_back(source.name, [this, name = source.name] {
          // The name is copied because the click comes long after the loop's reference; the
          // importer is tested again because useImport() may have changed it since.
          if (import_) import_->start(name, BrowserImport::Parts{true, false, false});
        });
    auto panel = std::make_unique<BookmarksPanel>(store_, icons_, std::move(actions));
    panels->show(Layer::bookmarks, std::move(panel), [this] { browser_.panels.close(Panel::bookmarksMenu); });
  };
  // Tracking the window drops this connection when the window is destroyed, so the flag no longer
  // calls follow with a stale panels pointer.
  browser_.panels.bookmarking.changed.connect(sigc::track_obj(follow, window));
  // The signal tells only of changes, so a flag set before the window was made is applied by hand.
  if (browser_.panels.bookmarking()) follow(true);

  BookmarksBar::Actions bar;
  bar.open = [this](const std::string& url, bool newTab) { open(url, newTab); };
  bar.newFolder = [this](const std::optional<std::string>& parent) { browser_.bookmarkActions.askNewFolder(parent); };
  bar.addThisPage = [this] { browser_.bookmarkActions.bookmarkThisPage(); };
  bar.canAddThisPage = [this] {
    Tab* tab = browser_.current();
    return BookmarksBarModel::canAddThisPage(tab != nullptr, tab && tab->isBlank());
  };
  window.barPlace().append(*Gtk::make_managed<BookmarksBar>(store_, icons_, std::move(bar)));
}

}  // namespace tolva
