/*
 * Holds the menu bar as one fixed table and answers, from a snapshot of the browser's state, how
 * its entries look at that moment. The table is built once and does not change afterwards; what
 * varies is computed from the MenuState passed in, keyed by the entry's Command. So an entry has
 * two halves that must agree: its row in the table, and its cases in the switches for presence,
 * greying and ticks, where a missing case falls to the default. The remaining functions turn
 * history and closed-tab records into short lists of lines, and build the feedback mail address.
 */
#include "browser/MenuCommands.h"

#include <glib.h>

#include "core/Address.h"
#include "core/AsciiText.h"
#include "core/UrlBits.h"

namespace tolva {

namespace {

using Kind = MenuCommands::Kind;
using Item = MenuCommands::Item;

// The braces fill Item by position, so the order here must follow the fields' order in the struct.
// The texts become std::string, which cannot be built from a null pointer: an entry without an
// accelerator passes "" instead.
Item item(Command c, const char* action, const char* title, const char* accel = "") {
  return {Kind::item, c, action, title, accel};
}
Item toggle(Command c, const char* action, const char* title, const char* accel = "") {
  return {Kind::toggle, c, action, title, accel};
}
// Dividers and sections share Command::none and an empty action name, so they are told apart by
// kind.
Item divider() { return {Kind::divider, Command::none, "", "", ""}; }
Item section(const char* title) { return {Kind::section, Command::none, "", title, ""}; }

// Presence and ticks are not decided here: Pin Tab stands beside Change Letter and Unpin Tab, and
// present() picks which of them apply. The two History sections are bare headings; visitedLines()
// and closedLines() supply page lines for them. Quit carries Command::none like a divider, so its
// action name is what identifies it. The title of "fold" is just the text foldTitle() gives for an
// unfolded tab bar.
std::vector<MenuCommands::Menu> build() {
  return {
      {"Tolva",
       {item(Command::showSettings, "settings", "Settings…", "<Control>comma"),
        item(Command::showWelcome, "welcome", "Welcome…"),
        item(Command::showPasswords, "passwords", "Passwords…", "<Control><Alt>l"), divider(),
        item(Command::none, "quit", "Quit Tolva", "<Control>q")}},
      {"File",
       {item(Command::newTab, "new-tab", "New Tab", "<Control>t"),
        item(Command::newPrivateTab, "new-private-tab", "New Private Tab", "<Control><Shift>n"),
        item(Command::reopenClosedTab, "reopen-closed-tab", "Reopen Closed Tab", "<Control><Shift>t"), divider(),
        item(Command::editAddress, "open-address", "Open Address…", "<Control>l"), divider(),
        item(Command::closeTab, "close-tab", "Close Tab", "<Control>w"), divider(),
        item(Command::share, "share", "Share…"), item(Command::print, "print", "Print…", "<Control>p")}},
      {"Edit",
       {divider(), item(Command::showFind, "find", "Find on Page…", "<Control>f"),
        item(Command::findNext, "find-next", "Find Next", "<Control>g"),
        item(Command::findPrevious, "find-previous", "Find Previous", "<Control><Shift>g")}},
      {"View",
       {toggle(Command::toggleSidebarMode, "sidebar-mode", "Show Tabs in Sidebar", "<Control><Shift>s"),
        item(Command::toggleFold, "fold", "Hide Tab Bar", "<Control>s"),
        toggle(Command::glyphLetters, "glyph-letters", "Letters"),
        toggle(Command::glyphIcons, "glyph-icons", "Site icons"), divider(),
        item(Command::reload, "reload", "Reload Page", "<Control>r"),
        item(Command::toggleReader, "reader", "Reading Mode", "<Control><Shift>r"),
        item(Command::floatVideo, "float-video", "Float Video", "<Control><Shift>p"), divider(),
        item(Command::toggleVeil, "hide-elements", "Hide Elements…", "<Control><Shift>h"),
        item(Command::toggleReview, "hidden-on-site", "Hidden on This Site…", "<Control><Shift>u"), divider(),
        item(Command::zoomIn, "zoom-in", "Zoom In", "<Control>plus"),
        item(Command::zoomOut, "zoom-out", "Zoom Out", "<Control>minus"),
        item(Command::actualSize, "actual-size", "Actual Size", "<Control>0"), divider(),
        item(Command::inspector, "inspector", "Web Inspector", "<Control><Alt>i"),
        item(Command::console, "console", "JavaScript Console", "<Control><Alt>j"),
        item(Command::inspectElement, "inspect-element", "Inspect Element", "<Control><Alt>c")}},
      {"Tabs",
       {item(Command::goBack, "back", "Back", "<Control>bracketleft"),
        item(Command::goForward, "forward", "Forward", "<Control>bracketright"), divider(),
        item(Command::nextTab, "next-tab", "Next Tab", "<Control><Shift>bracketright"),
        item(Command::previousTab, "previous-tab", "Previous Tab", "<Control><Shift>bracketleft"),
        item(Command::summon, "tolva-tabs", "Search Tabs…", "<Control>k"), divider(),
        item(Command::pinTab, "pin-tab", "Pin Tab"), item(Command::changeLetter, "change-letter", "Change Letter"),
        item(Command::unpinTab, "unpin-tab", "Unpin Tab"), item(Command::renameTab, "rename-tab", "Rename Tab"),
        item(Command::duplicateTab, "duplicate-tab", "Duplicate Tab", "<Control>d"),
        item(Command::copyAddress, "copy-address", "Copy Address", "<Control><Shift>c"),
        item(Command::copyMarkdownLink, "copy-markdown", "Copy as Markdown Link"),
        item(Command::pasteAndGo, "paste-and-go", "Paste and Go", "<Control><Shift>v"), divider(),
        item(Command::closeOtherTabs, "close-other-tabs", "Close Other Tabs"),
        item(Command::stopSound, "stop-sound", "Stop Sound in Tab", "<Control><Shift>m")}},
      {"Bookmarks",
       {item(Command::bookmarkThisPage, "add-bookmark", "Add This Page", "<Control><Shift>b"),
        item(Command::newFolder, "new-folder", "New Folder…"),
        item(Command::showBookmarks, "show-bookmarks", "Show Bookmarks…"),
        toggle(Command::toggleBookmarksBar, "bookmarks-bar", "Show Bookmarks Bar")}},
      {"History",
       {section("Recently Visited"), section("Recently Closed"), divider(),
        item(Command::showHistory, "show-history", "Show History…", "<Control>y"),
        item(Command::showDownloads, "downloads", "Downloads…", "<Control><Shift>j"), divider(),
        item(Command::clearHistory, "clear-history", "Clear History")}},
      {"Help", {item(Command::sendFeedback, "feedback", "Send Feedback…")}},
  };
}

std::string escapeQuery(const std::string& text) {
  // No reserved characters are let through and UTF-8 is not kept as it is, so "&" becomes %26, a
  // line break %0A and "—" %E2%80%94. Text put through this cannot end a query value early.
  char* escaped = g_uri_escape_string(text.c_str(), nullptr, false);
  std::string out = escaped ? escaped : "";
  // GLib allocated the string, so GLib must free it, after the copy into `out`; g_free accepts
  // null.
  g_free(escaped);
  return out;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep
// references into it.
const std::vector<MenuCommands::Menu>& MenuCommands::menus() {
  static const std::vector<Menu> table = build();
  return table;
}

// Decides greying, not presence: Pin Tab on a blank, unpinned tab is present but greyed. Commands
// not named in the switch are enabled, Command::none among them, which keeps Quit usable.
bool MenuCommands::enabled(Command c, const MenuState& s) {
  // A blank tab counts as a tab but not as a page: it can be renamed, but not shared, printed or
  // bookmarked.
  bool page = s.hasCurrent && !s.currentBlank;
  switch (c) {
    case Command::reopenClosedTab: return !s.ghostsEmpty;
    case Command::share:
    case Command::print:
    case Command::showFind:
    case Command::duplicateTab:
    case Command::copyAddress:
    case Command::copyMarkdownLink:
    case Command::bookmarkThisPage:
    case Command::pinTab: return page;
    case Command::findNext:
    case Command::findPrevious: return s.finding;
    case Command::goBack: return s.hasCurrent && s.canGoBack;
    case Command::goForward: return s.hasCurrent && s.canGoForward;
    case Command::renameTab: return s.hasCurrent;
    // With one tab there is no other to close, so two is the least that enables it.
    case Command::closeOtherTabs: return s.tabCount >= 2;
    default: return true;
  }
}

// Pinned and unpinned tabs get opposite sets: Pin Tab for one without a pin label, Change Letter
// and Unpin Tab for one with it. Without a current tab none of the three is present.
bool MenuCommands::present(Command c, const MenuState& s) {
  switch (c) {
    case Command::pinTab: return s.hasCurrent && !s.pinned;
    case Command::changeLetter:
    case Command::unpinTab: return s.hasCurrent && s.pinned;
    default: return true;
  }
}

// The title names what the command will do, not how things stand: a folded sidebar reads "Show
// Sidebar".
std::string MenuCommands::foldTitle(const MenuState& s) {
  if (s.sidebar) return s.folded ? "Show Sidebar" : "Hide Sidebar";
  return s.folded ? "Show Tab Bar" : "Hide Tab Bar";
}

bool MenuCommands::checked(Command c, const MenuState& s) {
  switch (c) {
    case Command::toggleSidebarMode: return s.sidebar;
    case Command::toggleBookmarksBar: return s.bookmarksBar;
    case Command::glyphLetters: return s.lettersGlyph;
    // Read from the same flag as the letters item, negated, so exactly one of the two is ticked.
    case Command::glyphIcons: return !s.lettersGlyph;
    default: return false;
  }
}

// Subject and body are escaped separately and the "?", "&" and "=" between them stay bare, or the
// mail program could not split the fields. Version 1.2 with build 34 gives the subject "Tolva
// feedback — 1.2 (34)", whose end is written %20%2834%29. The body opens with two line breaks,
// which leave room above the signature.
std::string MenuCommands::feedbackMail(const std::string& version, const std::string& build,
                                       const std::string& system) {
  std::string subject = "Tolva feedback — " + version + " (" + build + ")";
  std::string body = "\n\n—\nTolva " + version + ", build " + build + ", " + system;
  return "mailto:feedback@tolva.app?subject=" + escapeQuery(subject) + "&body=" + escapeQuery(body);
}

std::vector<MenuCommands::PageLine> MenuCommands::visitedLines(const std::vector<History::Trace>& recent) {
  std::vector<PageLine> lines;
  for (const auto& trace : recent) {
    // Checked before adding, so nine traces give eight lines and the ninth is dropped.
    if (lines.size() == visitedMost) break;
    lines.push_back({trace.title.empty() ? trace.key : trace.title, trace.url});
  }
  return lines;
}

std::vector<MenuCommands::PageLine> MenuCommands::closedLines(const std::vector<TabListModel::ClosedTab>& closed) {
  std::vector<PageLine> lines;
  // Walking backwards from the newest entry means the cap drops the oldest ones: of twelve closed
  // tabs, the twelfth down to the third are listed. An empty list gives no lines.
  for (auto it = closed.rbegin(); it != closed.rend() && lines.size() < closedMost; ++it)
    lines.push_back({it->title.empty() ? Address::shortTitle(it->url) : it->title, it->url});
  return lines;
}

// Lower-casing makes "Example.COM" and "example.com" share one key, as host names ignore case.
std::optional<std::string> MenuCommands::iconKey(const std::string& url) {
  const std::string host = UrlBits::host(url);
  if (host.empty()) return std::nullopt;
  return AsciiText::lower(host);
}

}  // namespace tolva
