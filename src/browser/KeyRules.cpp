/*
 * Decides what a key press does from the press and a snapshot of the browser's state, and answers
 * with a command instead of running it. handle() tries its rules in a fixed order and the first
 * match wins, so moving a rule changes which one gets a shared chord. Chords that pages may want
 * go to the page first and act here only if they come back. That memory of the last press sent to
 * the page is the state kept between calls.
 */
#include "browser/KeyRules.h"

namespace tolva {

namespace {

// With no command given, the key is used up and nothing else happens.
KeyOutcome swallow(Command command = Command::none, int argument = 0) { return {true, command, argument}; }
KeyOutcome pass() { return {}; }

// Whether the press is this key: by what it types, or by the key it is on.
bool is(const KeyPress& key, const char* c) { return key.characters == c || key.key == c; }

// One press closes one thing, the first that matches. With both the settings and the find bar
// open, the first Escape closes the settings and the next one the find bar.
std::optional<KeyOutcome> escape(const KeyState& s) {
  if (s.editingTab) return swallow(Command::endTabEdit);
  if (s.peekTab) return swallow(Command::closePeek);
  if (s.makingSpace) return swallow(Command::closeNewSpace);
  if (s.settingsShown) return swallow(Command::closeSettings);
  if (s.bookmarking) return swallow(Command::closeBookmarks);
  if (s.passwordsShown) return swallow(Command::closePasswords);
  if (s.historyShown) return swallow(Command::closeHistory);
  if (s.downloadsShown) return swallow(Command::closeDownloads);
  if (s.suggesting) return swallow(Command::clearSuggesting);
  if (s.veiling) return swallow(Command::toggleVeil);
  if (s.reviewing) return swallow(Command::closeReview);
  if (s.finding) return swallow(Command::closeFind);
  if (s.picked) return swallow(Command::clearPicked);
  // Editing ends only when there is a page to go back to; on a blank tab Escape is passed on.
  if (s.editing && s.hasCurrent && !s.currentBlank) return swallow(Command::endEditing);
  return std::nullopt;
}

// The command-character table; nullopt when no row applies.
std::optional<KeyOutcome> commandRow(const std::string& c, bool shift, const KeyState& s) {
  if (c == "t") return swallow(shift ? Command::reopenClosedTab : Command::newTab);
  if (c == "c") return shift ? std::optional(swallow(Command::copyAddress)) : std::nullopt;
  if (c == "d") return shift ? std::nullopt : std::optional(swallow(Command::duplicateTab));
  if (c == "n") return shift ? std::optional(swallow(Command::newPrivateTab)) : std::nullopt;
  if (c == "y") return shift ? std::nullopt : std::optional(swallow(Command::toggleHistory));
  if (c == "j") return shift ? std::optional(swallow(Command::toggleDownloads)) : std::nullopt;
  if (c == "v") {
    if (!shift) return std::nullopt;
    // With a text field in use the clipboard goes in as plain text; otherwise it is taken as
    // somewhere to go.
    bool intoText = s.currentTyping || s.pageEditable || s.editing || s.textFocused;
    return swallow(intoText ? Command::pasteAsPlainText : Command::pasteAndGo);
  }
  if (c == "p") return swallow(shift ? Command::floatVideo : Command::print);
  if (c == "f") return shift ? std::nullopt : std::optional(swallow(Command::showFind));
  if (c == "g") return swallow(shift ? Command::findPrevious : Command::findNext);
  if (c == "m") return shift ? std::optional(swallow(Command::stopSound)) : std::nullopt;
  if (c == "k") {
    if (shift) return std::nullopt;
    if (s.editing && s.hasOffers) return swallow(Command::startCycling);
    return swallow(Command::summon);
  }
  if (c == "s") return swallow(shift ? Command::toggleSidebarMode : Command::toggleFold);
  if (c == "b") return shift ? std::optional(swallow(Command::bookmarkThisPage)) : std::nullopt;
  if (c == ",") return shift ? std::nullopt : std::optional(swallow(Command::toggleSettings));
  if (c == "h") return shift ? std::optional(swallow(Command::toggleVeil)) : std::nullopt;
  if (c == "u") return shift ? std::optional(swallow(Command::toggleReview)) : std::nullopt;
  // Outside hide mode this chord has no row, so undo in a page's text still reaches the page.
  if (c == "z") return (!shift && s.veiling) ? std::optional(swallow(Command::undoVeil)) : std::nullopt;
  // Shift is not looked at, as many keyboards need it to type "+".
  if (c == "=" || c == "+") return swallow(Command::zoomIn);
  if (c == "-") return swallow(Command::zoomOut);
  if (c == "0") return swallow(Command::actualSize);
  if (c == "w") return shift ? std::nullopt : std::optional(swallow(Command::closePeekOrTab));
  if (c == "l") return shift ? std::nullopt : std::optional(swallow(Command::editAddress));
  if (c == "r") return swallow(shift ? Command::toggleReader : Command::reload);
  // The argument is the direction to cycle in, -1 back and 1 forward; it stays 0 for history.
  if (c == "[") return swallow(shift ? Command::cycleTabs : Command::goBack, shift ? -1 : 0);
  if (c == "]") return swallow(shift ? Command::cycleTabs : Command::goForward, shift ? 1 : 0);
  return std::nullopt;
}

}  // namespace

// Reads the number row by key position, so digits work on layouts that type other characters
// there. Code 10 gives 1, 18 gives 9, and 19 gives 0.
std::optional<int> KeyPress::digitForCode(std::uint32_t code) {
  if (code >= 10 && code <= 18) return static_cast<int>(code) - 9;
  if (code == 19) return 0;
  return std::nullopt;
}

KeyOutcome KeyRules::handle(const KeyPress& key, const KeyState& s) {
  using Special = KeyPress::Special;
  // Modifiers are not checked, and an Escape that closes nothing is passed on at once, without
  // trying the rules below.
  if (key.special == Special::escape) return escape(s).value_or(pass());
  if (key.special == Special::tab && !key.option && !key.command) {
    if (key.control) return swallow(Command::cycleTabs, key.shift ? -1 : 1);
    // Tab is swallowed without a command while a tab is being edited, so it moves nothing.
    if (s.editingTab) return swallow();
    if (!s.showsOmnibox) return pass();
    if (s.hasOffers) return swallow(Command::pickOffer, key.shift ? -1 : 1);
    return pass();
  }
  // The list under a sign-in box takes the arrows, and Return once a row is marked; the page never sees
  // them, so its form is not sent half filled. Keys typed elsewhere (the address field) are not the list's.
  if (s.suggesting && s.pageFocused && !key.command && !key.option && !key.control && !key.shift) {
    if (key.special == Special::down) return swallow(Command::moveSuggestion, 1);
    if (key.special == Special::up) return swallow(Command::moveSuggestion, -1);
    if (key.special == Special::enter && s.suggestionMarked) return swallow(Command::pickSuggestion);
  }
  // Digits start at 1 and spaces at 0, so 3 asks for space 2. Zero names no space and falls
  // through.
  if (s.usesSpaces && key.control && !key.shift && !key.option && !key.command && key.digit && *key.digit >= 1)
    return swallow(Command::switchSpace, *key.digit - 1);
  // Extensions' commands come before the browser's own chords, so an extension may take one of them.
  // Media keys carry no text and may be bound without a modifier.
  if (s.extensionChord && (key.control || key.option || key.command || key.characters.empty()))
    return {true, Command::none, 0, true};
  // The desktop's own chords for history and reload, beside the Ctrl ones.
  bool bare = !key.shift && !key.control && !key.command;
  if (bare && key.option && key.special == Special::left) return swallow(Command::goBack);
  if (bare && key.option && key.special == Special::right) return swallow(Command::goForward);
  if (bare && !key.option && key.special == Special::f5) return swallow(Command::reload);
  // Everything below needs command held, without option or control.
  if (!key.command || key.option || key.control) return pass();
  if (!key.shift && key.digit) {
    // 1 to 8 pick tabs 0 to 7, 9 picks the last tab however many there are, and 0 resets the zoom.
    // This comes before pageGetsFirst, so pages are not offered these chords.
    int d = *key.digit;
    if (d >= 1 && d <= 8) return swallow(Command::selectTab, d - 1);
    if (d == 9) return swallow(Command::selectLastTab);
    return swallow(Command::actualSize);
  }
  if (pageGetsFirst(key, s)) return pass();
  if (auto row = commandRow(key.characters, key.shift, s)) return *row;
  // A second try by the key itself, for when the typed character has no row. Shift with "[" may
  // type "{", which the table lacks, but the key still finds cycleTabs.
  if (!key.key.empty() && key.key != key.characters)
    if (auto row = commandRow(key.key, key.shift, s)) return *row;
  if (key.shift) return pass();
  // In a text field these arrows belong to the caret, so history leaves them alone.
  if (s.currentTyping || s.textFocused) return pass();
  if (key.special == Special::left) return swallow(Command::goBack);
  if (key.special == Special::right) return swallow(Command::goForward);
  return pass();
}

// Answers true when the press should go to the page now. The chords listed first are never
// offered, so a page can't keep someone from opening or closing tabs. Call it once per press,
// because it changes what is remembered.
bool KeyRules::pageGetsFirst(const KeyPress& key, const KeyState& s) {
  if (is(key, "t")) return false;
  if (is(key, "w") && !key.shift) return false;
  if (is(key, "n") && key.shift) return false;
  if ((is(key, "[") || is(key, "]") || is(key, "{") || is(key, "}")) && key.shift) return false;
  if (is(key, "z") && s.veiling) return false;
  if (!s.pageFocused) return false;
  // Time and code together tell a returned press from a new one of the same key. On the first call
  // the pair is stored and the page gets the press; if the same pair comes back, it is forgotten
  // and the command runs.
  if (pageFirst_ && pageFirst_->time == key.time && pageFirst_->code == key.code) {
    pageFirst_.reset();  // back from the page, unused
    return false;
  }
  pageFirst_ = Held{key.time, key.code};
  return true;
}

// Modifiers must match exactly: command with "w" closes, but adding shift gives none.
KeyRules::Little KeyRules::littleKey(const KeyPress& key) {
  bool none = !key.shift && !key.control && !key.option && !key.command;
  bool onlyCommand = key.command && !key.shift && !key.control && !key.option;
  if (key.special == KeyPress::Special::escape && none) return Little::close;
  if (is(key, "w") && onlyCommand) return Little::close;
  if (is(key, "o") && onlyCommand) return Little::keep;
  return Little::none;
}

}  // namespace tolva
