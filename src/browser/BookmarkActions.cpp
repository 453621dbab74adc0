// The bookmark commands: keeping the current page, a new folder after asking its name, and opening a kept
// address. The tree itself and what it may hold are the Bookmarks store's.
#include "browser/BookmarkActions.h"

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/PageDialogs.h"
#include "core/Trimmed.h"
#include "pages/Tab.h"
#include "places/Bookmark.h"
#include "places/Bookmarks.h"

namespace tolva {

BookmarkActions::BookmarkActions(Browser& browser) : browser_(browser) {}

void BookmarkActions::bookmarkThisPage() {
  Tab* tab = browser_.current();
  if (!browser_.bookmarks || !tab || !tab->address()) return;
  const std::string url = *tab->address();
  if (Bookmarks::contains(url, browser_.bookmarks->roots())) {
    browser_.toast.announce(tr("Already a bookmark"));
    return;
  }
  // A page whose address a bookmark may not hold (an extension's own page) is not kept.
  if (browser_.bookmarks->add(url, tab->title()) != Bookmarks::AddResult::added) return;
  browser_.toast.announce(tr("Bookmarked"));
}

void BookmarkActions::askFolderName(std::function<void(const std::string& name)> done) {
  if (!browser_.questions.dialogs) return;
  PageDialogs::Question question;
  question.title = tr("New Folder");
  question.field = "";
  question.placeholder = tr("Name");
  question.buttons = {tr("Create"), tr("Cancel")};
  browser_.questions.dialogs->ask(nullptr, question, [done = std::move(done), alive = lifetime_.token()](const PageDialogs::Reply& reply) {
    if (alive.expired() || reply.button != 0) return;
    done(reply.text);
  });
}

void BookmarkActions::askNewFolder(const std::optional<std::string>& parent) {
  if (!browser_.bookmarks) return;
  askFolderName([this, parent](const std::string& name) {
    if (!browser_.bookmarks || trimmed(name).empty()) return;
    browser_.bookmarks->newFolder(name, parent);
    browser_.toast.announce(tr("Folder added"));
  });
}

bool BookmarkActions::openBookmark(const std::string& url, bool newTab) {
  // Checked again here: the address may come from a menu, a page or the automation, not only the store.
  if (!Bookmark::openable(url)) return false;
  Tab* tab = browser_.current();
  if (!tab) {
    browser_.openTab(url, Focus::select, Placement::afterCurrent, nullptr);
    return true;
  }
  // A floating video keeps playing in its tab.
  if (newTab || tab->floating()) {
    browser_.openTab(url, Focus::select, Placement::afterCurrent, tab);
    return true;
  }
  tab->go(url);
  browser_.address.editing.set(false);
  browser_.address.typed.set("");
  browser_.address.refusalHint.set(std::nullopt);
  browser_.address.updateOffers();
  return true;
}

bool BookmarkActions::openBookmarkClosingPanels(const std::string& url, bool newTab) {
  browser_.panels.close(PanelsModel::Panel::bookmarksMenu);
  browser_.panels.close(PanelsModel::Panel::bookmarks);
  return openBookmark(url, newTab);
}

}  // namespace tolva
