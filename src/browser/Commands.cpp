/*
 * Maps each command from the menus and keys to one operation on the browser, its parts or its
 * preferences. run() looks up the current tab once, and commands that need a tab do nothing
 * without one. Stepping through tabs with control held spans both methods: startCycling sets
 * address.cycling, and controlReleased() clears it and opens what was picked.
 */
#include "browser/Commands.h"

#include "browser/Browser.h"
#include "core/Preferences.h"
#include "pages/Tab.h"

namespace tolva {

namespace {

template <class T>
void flip(Published<T>& flag) {
  flag.set(!flag());
}

}  // namespace

using Panel = PanelsModel::Panel;

// The result says whether the command has a case here, not whether anything changed: closeTab
// without a tab still returns true. The argument is ignored except by the cases that pass it on.
bool Commands::run(Browser& browser, Command command, int argument) {
  Tab* tab = browser.current();
  // These are the shared preferences when none have been attached to the browser.
  Preferences& prefs = browser.prefs();
  switch (command) {
    // With a private tab in front, newTab() opens or brings forward a private one instead.
    case Command::newTab: browser.newTab(); break;
    case Command::newPrivateTab: browser.newPrivateTab(); break;
    case Command::reopenClosedTab: browser.reopenClosedTab(); break;
    case Command::closeTab:
      if (tab) browser.close(*tab);
      break;
    case Command::closePeekOrTab:
      // The peeked tab goes first; only without one does the current tab close.
      if (browser.peekTab()) browser.peekTab.set(nullptr);
      else if (tab) browser.close(*tab);
      break;
    case Command::editAddress: browser.address.edit(); break;
    case Command::summon: browser.summon(); break;
    case Command::startCycling:
      // Held control steps on from here; releasing it opens the highlighted tab.
      browser.address.cycling = true;
      // The key press that starts cycling already counts as one step, so the argument is not used.
      browser.address.pickOffer(1);
      break;
    case Command::pickOffer: browser.address.pickOffer(argument); break;
    case Command::pasteAndGo: browser.address.pasteAndGo(); break;
    case Command::clearHistory: browser.clearing.clearHistory(); break;
    case Command::reload:
      if (tab) tab->reload();
      break;
    case Command::toggleReader: browser.pageCommands.toggleReader(); break;
    case Command::goBack: browser.pageCommands.goBack(); break;
    case Command::goForward: browser.pageCommands.goForward(); break;
    case Command::selectTab: browser.tabList.selectTab(argument); break;
    // Three tabs give index 2. The size is cast before subtracting, so an empty list gives -1
    // rather than a huge unsigned number.
    case Command::selectLastTab: browser.tabList.selectTab(static_cast<int>(browser.tabList.tabs().size()) - 1); break;
    case Command::nextTab: browser.tabList.cycleTabs(1); break;
    case Command::previousTab: browser.tabList.cycleTabs(-1); break;
    // The keys choose the direction through the argument, 1 or -1, while nextTab and previousTab
    // have theirs fixed.
    case Command::cycleTabs: browser.tabList.cycleTabs(argument); break;
    case Command::duplicateTab: browser.duplicateTab(); break;
    case Command::closeOtherTabs:
      if (tab) browser.closeOtherTabs(*tab);
      break;
    case Command::pinTab:
      if (tab) browser.tabList.pin(*tab);
      break;
    case Command::unpinTab:
      if (tab) browser.tabList.unpin(*tab);
      break;
    case Command::changeLetter:
      if (tab) browser.tabList.editPin(*tab);
      break;
    case Command::renameTab:
      if (tab) browser.tabList.renameTab(*tab);
      break;
    // Unlike reopenClosedTab, this passes the argument on to say which closed entry is meant.
    case Command::reopenClosed: browser.reopenClosed(argument); break;
    case Command::openVisited: browser.openVisited(argument); break;
    case Command::toggleFold:
      // Peeking ends first, because BrowserSwipe::tabListHidden() counts a folded list as hidden
      // only when it is not peeking. A peek left on would make a freshly folded list still count
      // as shown.
      browser.sidebar.peeking.set(false);
      flip(browser.sidebar.folded);
      break;
    case Command::toggleSidebarMode: browser.sidebar.toggleMode(); break;
    case Command::switchSpace: browser.spaces.switchAt(argument); break;
    case Command::bookmarkThisPage: browser.bookmarkActions.bookmarkThisPage(); break;
    case Command::newFolder: browser.bookmarkActions.askNewFolder(std::nullopt); break;
    // Written to the preferences rather than to the browser, so the choice applies wherever the
    // same Preferences object is followed.
    case Command::toggleBookmarksBar: prefs.bookmarksBar.set(!prefs.bookmarksBar.get()); break;
    case Command::glyphLetters: prefs.glyph.set(Glyph::letters); break;
    case Command::glyphIcons: prefs.glyph.set(Glyph::icons); break;
    case Command::zoomIn: browser.pageCommands.zoomBy(1.1); break;
    // The exact reciprocal of zooming in: 1.1 times 1/1.1 is 1, whereas a factor of 0.9 would
    // leave 0.99 after one step each way.
    case Command::zoomOut: browser.pageCommands.zoomBy(1 / 1.1); break;
    case Command::actualSize:
      if (tab) tab->resetZoom();
      break;
    case Command::print: browser.pageCommands.printPage(); break;
    case Command::share: browser.sharing.share(); break;
    case Command::inspector: browser.inspector.toggle(); break;
    case Command::inspectElement: browser.inspector.pickElement(); break;
    case Command::console: browser.inspector.showConsole(); break;
    case Command::findNext: browser.find.search(true); break;
    case Command::findPrevious: browser.find.search(false); break;
    case Command::copyAddress: browser.pageCommands.copyAddress(); break;
    case Command::copyMarkdownLink: browser.pageCommands.copyMarkdownLink(); break;
    case Command::stopSound: browser.pageCommands.stopSound(); break;
    case Command::showHistory: browser.panels.show(Panel::history); break;
    case Command::toggleHistory: browser.panels.toggle(Panel::history); break;
    case Command::showDownloads: browser.panels.show(Panel::downloads); break;
    case Command::toggleDownloads: browser.panels.toggle(Panel::downloads); break;
    case Command::showSettings: browser.panels.show(Panel::settings); break;
    case Command::toggleSettings: browser.panels.toggle(Panel::settings); break;
    case Command::showWelcome: browser.panels.show(Panel::welcome); break;
    case Command::showPasswords: browser.panels.show(Panel::passwords); break;
    case Command::showBookmarks: browser.panels.show(Panel::bookmarksMenu); break;
    case Command::toggleVeil: flip(browser.veiling); break;
    case Command::toggleReview: browser.panels.toggle(Panel::review); break;
    case Command::showFind: browser.find.show(); break;
    // Escape, one thing at a time.
    case Command::endTabEdit: browser.tabList.endTabEdit(); break;
    case Command::closePeek: browser.peekTab.set(nullptr); break;
    // The same flag that BrowserSwipe::finishAt() sets when a swipe ends one past the last space.
    case Command::closeNewSpace: browser.spacesModel.makingSpace.set(false); break;
    case Command::closeSettings: browser.panels.close(Panel::settings); break;
    case Command::closeBookmarks: browser.panels.close(Panel::bookmarksMenu); break;
    case Command::closePasswords: browser.panels.close(Panel::passwords); break;
    case Command::closeHistory: browser.panels.close(Panel::history); break;
    case Command::closeDownloads: browser.panels.close(Panel::downloads); break;
    case Command::closeReview: browser.panels.close(Panel::review); break;
    case Command::closeFind: browser.find.close(); break;
    // With nothing picked, letting go of control afterwards submits nothing.
    case Command::clearPicked: browser.address.picked.set(std::nullopt); break;
    case Command::endEditing: browser.address.endEditing(); break;
    // Reached by commands such as none, floatVideo, undoVeil and sendFeedback, which the caller
    // must then deal with. A command newly added to the enum also lands here, and because of this
    // default the compiler does not warn that its case is missing.
    default: return false;
  }
  return true;
}

void Commands::controlReleased(Browser& browser) {
  // Control is also released after ordinary shortcuts, and those must not submit the address
  // field.
  if (!browser.address.cycling) return;
  // Cleared before submitting and even when nothing is picked, so a second release does nothing
  // until startCycling runs again.
  browser.address.cycling = false;
  if (browser.address.picked()) browser.address.submitTyped();
}

}  // namespace tolva
