#pragma once

namespace tolva {

// Everything the window's menus and keys can ask of the browser. The window hands a command (with an
// integer argument where one is needed) to the installed command sink; the browser side performs it.
enum class Command {
  none,
  // File
  newTab, newPrivateTab, reopenClosedTab, editAddress, closeTab, share, print,
  // Edit
  showFind, findNext, findPrevious,
  // View
  toggleSidebarMode, toggleFold, glyphLetters, glyphIcons, reload, toggleReader, floatVideo,
  toggleVeil, toggleReview, zoomIn, zoomOut, actualSize, inspector, console, inspectElement,
  // Tabs
  goBack, goForward, nextTab, previousTab, summon, pinTab, changeLetter, unpinTab, renameTab,
  duplicateTab, copyAddress, copyMarkdownLink, pasteAndGo, closeOtherTabs, stopSound,
  // Bookmarks
  bookmarkThisPage, newFolder, showBookmarks, toggleBookmarksBar,
  // History
  showHistory, showDownloads, clearHistory, openVisited /* arg: line index */, reopenClosed /* arg */,
  // Application and help
  showSettings, showWelcome, showPasswords, sendFeedback,
  // Keys only
  selectTab /* arg: index */, selectLastTab, cycleTabs /* arg: ±1 */, switchSpace /* arg: index */,
  pickOffer /* arg: ±1 */, startCycling, toggleHistory, toggleDownloads, toggleSettings, pasteAsPlainText,
  undoVeil, closePeekOrTab, moveSuggestion /* arg: ±1 */, pickSuggestion,
  // Escape, one per thing it closes
  endTabEdit, closePeek, closeNewSpace, closeSettings, closeBookmarks, closePasswords, closeHistory,
  closeDownloads, clearSuggesting, closeReview, closeFind, clearPicked, endEditing,
};

}  // namespace tolva
