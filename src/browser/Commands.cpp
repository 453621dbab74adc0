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

bool Commands::run(Browser& browser, Command command, int argument) {
  Tab* tab = browser.current();
  Preferences& prefs = browser.prefs();
  switch (command) {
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
    case Command::editAddress: browser.editAddress(); break;
    case Command::summon: browser.summon(); break;
    case Command::startCycling:
      // Held control steps on from here; releasing it opens the highlighted tab.
      browser.cycling = true;
      browser.pickOffer(1);
      break;
    case Command::pickOffer: browser.pickOffer(argument); break;
    case Command::pasteAndGo: browser.pasteAndGo(); break;
    case Command::clearHistory: browser.clearHistory(); break;
    case Command::reload:
      if (tab) tab->reload();
      break;
    case Command::goBack: browser.goBack(); break;
    case Command::goForward: browser.goForward(); break;
    case Command::selectTab: browser.selectTab(argument); break;
    case Command::selectLastTab: browser.selectTab(static_cast<int>(browser.tabs().size()) - 1); break;
    case Command::nextTab: browser.cycleTabs(1); break;
    case Command::previousTab: browser.cycleTabs(-1); break;
    case Command::cycleTabs: browser.cycleTabs(argument); break;
    case Command::duplicateTab: browser.duplicateTab(); break;
    case Command::closeOtherTabs:
      if (tab) browser.closeOtherTabs(*tab);
      break;
    case Command::pinTab:
      if (tab) browser.pin(*tab);
      break;
    case Command::unpinTab:
      if (tab) browser.unpin(*tab);
      break;
    case Command::changeLetter:
      if (tab) browser.editPin(*tab);
      break;
    case Command::renameTab:
      if (tab) browser.renameTab(*tab);
      break;
    case Command::reopenClosed: browser.reopenClosed(argument); break;
    case Command::toggleFold:
      browser.peeking.set(false);
      flip(browser.folded);
      break;
    case Command::toggleSidebarMode: browser.toggleSidebar(); break;
    case Command::switchSpace: browser.switchSpaceAt(argument); break;
    case Command::toggleBookmarksBar: prefs.bookmarksBar.set(!prefs.bookmarksBar.get()); break;
    case Command::glyphLetters: prefs.glyph.set(Glyph::letters); break;
    case Command::glyphIcons: prefs.glyph.set(Glyph::icons); break;
    case Command::zoomIn: browser.zoomBy(1.1); break;
    case Command::zoomOut: browser.zoomBy(1 / 1.1); break;
    case Command::actualSize:
      if (tab) tab->resetZoom();
      break;
    case Command::print: browser.printPage(); break;
    case Command::findNext: browser.find(true); break;
    case Command::findPrevious: browser.find(false); break;
    case Command::copyAddress: browser.copyAddress(); break;
    case Command::copyMarkdownLink: browser.copyMarkdownLink(); break;
    case Command::stopSound: browser.stopSound(); break;
    case Command::showHistory: browser.historyShown.set(true); break;
    case Command::toggleHistory: flip(browser.historyShown); break;
    case Command::showDownloads: browser.downloadsShown.set(true); break;
    case Command::toggleDownloads: flip(browser.downloadsShown); break;
    case Command::showSettings: browser.settingsShown.set(true); break;
    case Command::toggleSettings: flip(browser.settingsShown); break;
    case Command::showWelcome: browser.welcoming.set(true); break;
    case Command::showPasswords: browser.passwordsShown.set(true); break;
    case Command::showBookmarks: browser.bookmarking.set(true); break;
    case Command::toggleVeil: flip(browser.veiling); break;
    case Command::toggleReview: flip(browser.reviewing); break;
    case Command::showFind: browser.showFind(); break;
    // Escape, one thing at a time.
    case Command::endTabEdit: browser.endTabEdit(); break;
    case Command::closePeek: browser.peekTab.set(nullptr); break;
    case Command::closeNewSpace: browser.makingSpace.set(false); break;
    case Command::closeSettings: browser.settingsShown.set(false); break;
    case Command::closeBookmarks: browser.bookmarking.set(false); break;
    case Command::closePasswords: browser.passwordsShown.set(false); break;
    case Command::closeHistory: browser.historyShown.set(false); break;
    case Command::closeDownloads: browser.downloadsShown.set(false); break;
    case Command::closeReview: browser.reviewing.set(false); break;
    case Command::closeFind: browser.closeFind(); break;
    case Command::clearPicked: browser.picked.set(std::nullopt); break;
    case Command::endEditing: browser.endEditing(); break;
    default: return false;
  }
  return true;
}

void Commands::controlReleased(Browser& browser) {
  if (!browser.cycling) return;
  browser.cycling = false;
  if (browser.picked()) browser.submitTyped();
}

}  // namespace tolva
