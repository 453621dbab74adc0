// The bookmark commands: keeping the current page, a new folder after asking its name, and opening a kept
// address. The tree itself and what it may hold are the Bookmarks store's.
#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/PageDialogs.h"
#include "core/Trimmed.h"
#include "pages/Tab.h"
#include "places/Bookmark.h"
#include "places/Bookmarks.h"

namespace tolva {

void Browser::bookmarkThisPage() {
  Tab* tab = current();
  if (!bookmarks || !tab || !tab->address()) return;
  const std::string url = *tab->address();
  if (Bookmarks::contains(url, bookmarks->roots())) {
    announce(tr("Already a bookmark"));
    return;
  }
  // A page whose address a bookmark may not hold (an extension's own page) is not kept.
  if (bookmarks->add(url, tab->title()) != Bookmarks::AddResult::added) return;
  announce(tr("Bookmarked"));
}

void Browser::askFolderName(std::function<void(const std::string& name)> done) {
  if (!sheets) return;
  PageDialogs::Question question;
  question.title = tr("New Folder");
  question.field = "";
  question.placeholder = tr("Name");
  question.buttons = {tr("Create"), tr("Cancel")};
  sheets->ask(nullptr, question, [done = std::move(done), alive = lifetime_.token()](const PageDialogs::Reply& reply) {
    if (alive.expired() || reply.button != 0) return;
    done(reply.text);
  });
}

void Browser::askNewFolder(const std::optional<std::string>& parent) {
  if (!bookmarks) return;
  askFolderName([this, parent](const std::string& name) {
    if (!bookmarks || trimmed(name).empty()) return;
    bookmarks->newFolder(name, parent);
    announce(tr("Folder added"));
  });
}

bool Browser::openBookmark(const std::string& url, bool newTab) {
  // Checked again here: the address may come from a menu, a page or the automation, not only the store.
  if (!Bookmark::openable(url)) return false;
  Tab* tab = current();
  if (!tab) {
    openTab(url, Focus::select, Placement::afterCurrent, nullptr);
    return true;
  }
  // A floating video keeps playing in its tab.
  if (newTab || tab->floating()) {
    openTab(url, Focus::select, Placement::afterCurrent, tab);
    return true;
  }
  tab->go(url);
  address.editing.set(false);
  address.typed.set("");
  address.refusalHint.set(std::nullopt);
  address.updateOffers();
  return true;
}

bool Browser::openBookmarkClosingPanels(const std::string& url, bool newTab) {
  panels.close(PanelsModel::Panel::bookmarksMenu);
  panels.close(PanelsModel::Panel::bookmarks);
  return openBookmark(url, newTab);
}

}  // namespace tolva
