/*
 * Checks which key presses the browser takes, which it leaves to the page, and which it takes only
 * after the page hands them back unused. Small helpers build a KeyPress, each test sets flags in a
 * KeyState, and KeyRules::handle turns the two into a KeyOutcome: whether the key is swallowed,
 * the command, and its argument. A command is only reported, not carried out, so the tests change
 * the flags themselves to move on. A KeyRules object remembers a press it has let through to the
 * page, so a press and its return must go to the same object.
 */
#include <gtest/gtest.h>

#include "browser/KeyRules.h"

namespace tolva {
namespace {

// The time and code are fixed, so two chords built alike count as the same event; a test that
// wants a newer press changes the time. The key stays empty, which leaves only the typed text to
// find a command by.
KeyPress chord(const std::string& c, bool shift = false) {
  KeyPress k;
  k.characters = c;
  k.command = true;
  k.shift = shift;
  k.time = 100;
  k.code = 42;
  return k;
}

// A chord as the keyboard delivers it: what the key types with the modifiers held, and the key it is on.
KeyPress typed(const std::string& c, const std::string& key, bool shift = false) {
  KeyPress k = chord(c, shift);
  k.key = key;
  return k;
}

// The digit is set directly, without going through digitForCode. The extension test below calls a
// digit with command "Ctrl" and a digit with control "Super".
KeyPress digit(int d, bool command = true, bool control = false) {
  KeyPress k;
  k.command = command;
  k.control = control;
  k.digit = d;
  k.characters = std::to_string(d);
  return k;
}

KeyPress escape() {
  KeyPress k;
  k.special = KeyPress::Special::escape;
  return k;
}

// The codes run along the number row, so 10 gives 1, 18 gives 9 and 19 gives 0. The codes on
// either side, 9 and 20, give no digit at all, which is different from the digit 0.
TEST(KeyRules, DigitsByPositionNotLayout) {
  EXPECT_EQ(KeyPress::digitForCode(10), 1);
  EXPECT_EQ(KeyPress::digitForCode(18), 9);
  EXPECT_EQ(KeyPress::digitForCode(19), 0);
  EXPECT_EQ(KeyPress::digitForCode(20), std::nullopt);
  EXPECT_EQ(KeyPress::digitForCode(9), std::nullopt);
}

// The argument counts tabs from zero, so digit 1 selects tab 0 and digit 8 selects tab 7. Digit 9
// means the last tab however many there are, and 0 resets the zoom. The page has the focus, yet
// the first press is already swallowed.
TEST(KeyRules, CommandDigitsNeverGoToThePage) {
  KeyRules rules;
  KeyState s;
  s.pageFocused = true;
  s.hasCurrent = true;
  struct Case {
    int digit;
    KeyOutcome expected;
  } cases[] = {
      {1, {true, Command::selectTab, 0}},
      {8, {true, Command::selectTab, 7}},
      {9, {true, Command::selectLastTab, 0}},
      {0, {true, Command::actualSize, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(rules.handle(digit(c.digit), s), c.expected) << c.digit;
}

TEST(KeyRules, PageFirstThenBrowserWhenItComesBack) {
  KeyRules rules;
  KeyState s;
  s.pageFocused = true;
  s.hasCurrent = true;
  // One press is handled several times here. The first pass holds it and lets it through, the
  // second matches the held one and takes it, and that clears the hold, so the third counts as a
  // first pass again.
  KeyPress l = chord("l");
  EXPECT_FALSE(rules.handle(l, s).swallow) << "first pass goes to the page";
  EXPECT_EQ(rules.handle(l, s), (KeyOutcome{true, Command::editAddress, 0})) << "the same event back, unused";
  EXPECT_FALSE(rules.handle(l, s).swallow) << "a new press goes to the page again";
  KeyPress other = chord("l");
  other.time = 101;
  EXPECT_FALSE(rules.handle(other, s).swallow) << "a newer event replaces the one held";
  EXPECT_TRUE(rules.handle(other, s).swallow);
}

TEST(KeyRules, ExceptionsNeverGoToThePage) {
  KeyRules rules;
  KeyState s;
  s.pageFocused = true;
  s.hasCurrent = true;
  struct Case {
    KeyPress key;
    Command expected;
  } cases[] = {
      {chord("t"), Command::newTab},
      {chord("t", true), Command::reopenClosedTab},
      {chord("w"), Command::closePeekOrTab},
      {chord("n", true), Command::newPrivateTab},
      {chord("[", true), Command::cycleTabs},
      {chord("]", true), Command::cycleTabs},
  };
  for (const auto& c : cases) {
    KeyOutcome out = rules.handle(c.key, s);
    EXPECT_TRUE(out.swallow) << c.key.characters;
    // Only the command is compared, so the direction of cycleTabs is left to the tables that check
    // whole outcomes.
    EXPECT_EQ(out.command, c.expected) << c.key.characters;
  }
  // Undo goes to the page outside hide mode, to the browser inside it.
  EXPECT_FALSE(rules.handle(chord("z"), s).swallow);
  s.veiling = true;
  EXPECT_EQ(rules.handle(chord("z"), s).command, Command::undoVeil);
}

TEST(KeyRules, UnfocusedPageChordsGoStraightToTheTable) {
  KeyRules rules;
  KeyState s;
  // The text and Shift together choose the command: "p" prints, while "p" with Shift floats the
  // video. No page has the focus, so a single pass is enough to get the outcome.
  struct Case {
    std::string chars;
    bool shift;
    Command command;
    int argument;
  } cases[] = {
      {"y", false, Command::toggleHistory, 0},  {"j", true, Command::toggleDownloads, 0},
      {"p", false, Command::print, 0},          {"p", true, Command::floatVideo, 0},
      {"g", true, Command::findPrevious, 0},    {"s", false, Command::toggleFold, 0},
      {"s", true, Command::toggleSidebarMode, 0}, {",", false, Command::toggleSettings, 0},
      {"=", false, Command::zoomIn, 0},         {"+", true, Command::zoomIn, 0},
      {"-", false, Command::zoomOut, 0},        {"r", true, Command::toggleReader, 0},
      {"[", false, Command::goBack, 0},         {"]", true, Command::cycleTabs, 1},
      {"k", false, Command::summon, 0},         {"v", true, Command::pasteAndGo, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rules.handle(chord(c.chars, c.shift), s), (KeyOutcome{true, c.command, c.argument}))
        << c.chars << " shift " << c.shift;
  // A text with no row of its own and no key to go by passes.
  EXPECT_FALSE(rules.handle(chord("{", true), s).swallow);
  // Rows with an empty cell pass.
  EXPECT_FALSE(rules.handle(chord("c"), s).swallow);
  // "y" has a command only without Shift; the shifted chord does not fall back to it.
  EXPECT_FALSE(rules.handle(chord("y", true), s).swallow);
}

KeyPress special(KeyPress::Special which, bool shift = false) {
  KeyPress k;
  k.special = which;
  k.shift = shift;
  return k;
}

// The list under a sign-in box takes the arrows, and Return only once a row is marked.
TEST(KeyRules, TheLoginListTakesArrowsAndReturnOnAMarkedRow) {
  using S = KeyPress::Special;
  // An expected outcome of {} means the key is not swallowed and no command is given. The page has
  // the focus unless a row says otherwise; the last row turns that off to show that a marked
  // suggestion alone does not claim the arrows.
  struct Case {
    const char* what;
    bool suggesting, marked;
    KeyPress key;
    KeyOutcome expected;
    bool pageFocused = true;
  } cases[] = {
      {"no list: the page gets Down", false, false, special(S::down), {}},
      {"no list: the page gets Return", false, false, special(S::enter), {}},
      {"Down marks the next row", true, false, special(S::down), {true, Command::moveSuggestion, 1}},
      {"Up marks the previous row", true, true, special(S::up), {true, Command::moveSuggestion, -1}},
      {"Return with nothing marked sends the form", true, false, special(S::enter), {}},
      {"Return picks the marked row", true, true, special(S::enter), {true, Command::pickSuggestion, 0}},
      {"Shift+Down is the page's", true, true, special(S::down, true), {}},
      {"Down in the address field is the field's", true, true, special(S::down), {}, false},
  };
  for (const auto& c : cases) {
    // Each case gets new rules, so no press held from an earlier row can affect it.
    KeyRules rules;
    KeyState s;
    s.pageEditable = s.hasCurrent = true;
    s.pageFocused = c.pageFocused;
    s.suggesting = c.suggesting;
    s.suggestionMarked = c.marked;
    EXPECT_EQ(rules.handle(c.key, s), c.expected) << c.what;
  }
}

TEST(KeyRules, EscapeClosesOneThingInPriorityOrder) {
  KeyRules rules;
  KeyState s;
  EXPECT_FALSE(rules.handle(escape(), s).swallow) << "nothing open: the page gets it";
  // Both are open at once, and the settings close first. The find bar gets its turn only after the
  // test clears settingsShown.
  s.finding = true;
  s.settingsShown = true;
  EXPECT_EQ(rules.handle(escape(), s).command, Command::closeSettings);
  s.settingsShown = false;
  EXPECT_EQ(rules.handle(escape(), s).command, Command::closeFind);
  s = {};
  s.editing = true;
  s.hasCurrent = true;
  s.currentBlank = true;
  EXPECT_FALSE(rules.handle(escape(), s).swallow) << "editing on a blank tab passes";
  s.currentBlank = false;
  EXPECT_EQ(rules.handle(escape(), s).command, Command::endEditing);
  // Editing the address is still on from above, so three things could close now: the tab edit, the
  // history and the address field. The tab edit wins.
  s.editingTab = true;
  s.historyShown = true;
  EXPECT_EQ(rules.handle(escape(), s).command, Command::endTabEdit);
  // Modifiers do not matter to Escape.
  KeyPress shifted = escape();
  shifted.shift = shifted.command = true;
  EXPECT_EQ(rules.handle(shifted, s).command, Command::endTabEdit);
}

TEST(KeyRules, TabKey) {
  KeyRules rules;
  KeyState s;
  KeyPress tab;
  tab.special = KeyPress::Special::tab;
  tab.control = true;
  s.pageFocused = true;
  // Control with Tab is taken on the first pass although the page has the focus. The argument is
  // the direction: 1 forward, and -1 with Shift.
  EXPECT_EQ(rules.handle(tab, s), (KeyOutcome{true, Command::cycleTabs, 1}));
  tab.shift = true;
  EXPECT_EQ(rules.handle(tab, s), (KeyOutcome{true, Command::cycleTabs, -1}));
  tab.shift = tab.control = false;
  s.editingTab = true;
  // Swallowed with no command is not the same as passing: the key is used up, so the page does not
  // get it either.
  EXPECT_EQ(rules.handle(tab, s), (KeyOutcome{true, Command::none, 0})) << "swallowed, nothing done";
  s.editingTab = false;
  EXPECT_FALSE(rules.handle(tab, s).swallow);
  s.showsOmnibox = true;
  s.hasOffers = true;
  EXPECT_EQ(rules.handle(tab, s), (KeyOutcome{true, Command::pickOffer, 1}));
}

TEST(KeyRules, SpacesOnlyWhenOn) {
  KeyRules rules;
  KeyState s;
  KeyPress k = digit(1, false, true);
  EXPECT_FALSE(rules.handle(k, s).swallow);
  s.usesSpaces = true;
  EXPECT_EQ(rules.handle(k, s), (KeyOutcome{true, Command::switchSpace, 0}));
  // Spaces count from zero, with digit 1 giving space 0, so digit 0 has no space to name and
  // passes even with spaces on.
  EXPECT_FALSE(rules.handle(digit(0, false, true), s).swallow);
}

TEST(KeyRules, ArrowsAndTextFocus) {
  KeyRules rules;
  KeyState s;
  KeyPress left;
  left.special = KeyPress::Special::left;
  left.command = true;
  EXPECT_EQ(rules.handle(left, s).command, Command::goBack);
  s.currentTyping = true;
  EXPECT_FALSE(rules.handle(left, s).swallow) << "a text field of the page keeps its arrows";
  s.currentTyping = false;
  s.textFocused = true;
  EXPECT_FALSE(rules.handle(left, s).swallow);
  // Paste goes into text when something takes it.
  EXPECT_EQ(rules.handle(chord("v", true), s).command, Command::pasteAsPlainText);
}

TEST(KeyRules, DesktopHistoryAndReloadKeys) {
  KeyRules rules;
  struct Row {
    KeyPress::Special special;
    bool option, shift, command;
    KeyOutcome expected;
  };
  // The page has the focus and each row is handled once, so the taken keys do not wait for the
  // page as ordinary chords do. The modifiers must match exactly: F5 reloads, but F5 with option
  // passes.
  const Row rows[] = {
      {KeyPress::Special::left, true, false, false, {true, Command::goBack, 0}},
      {KeyPress::Special::right, true, false, false, {true, Command::goForward, 0}},
      {KeyPress::Special::f5, false, false, false, {true, Command::reload, 0}},
      {KeyPress::Special::left, true, true, false, {}},   // Alt+Shift+Left is the page's
      {KeyPress::Special::left, false, false, false, {}},  // a bare arrow scrolls
      {KeyPress::Special::f5, true, false, false, {}},
  };
  for (const auto& row : rows) {
    KeyPress key;
    key.special = row.special;
    key.option = row.option;
    key.shift = row.shift;
    key.command = row.command;
    KeyState s;
    s.pageFocused = true;
    EXPECT_EQ(rules.handle(key, s), row.expected) << static_cast<int>(row.special) << " option " << row.option;
  }
}

TEST(KeyRules, CyclingWhileEditing) {
  KeyRules rules;
  KeyState s;
  s.editing = true;
  s.hasOffers = true;
  // The same chord has two meanings while the address is edited: with offers listed it starts
  // cycling through them, without any it summons.
  EXPECT_EQ(rules.handle(chord("k"), s).command, Command::startCycling);
  s.hasOffers = false;
  EXPECT_EQ(rules.handle(chord("k"), s).command, Command::summon);
}

TEST(KeyRules, LittleWindowKeys) {
  using L = KeyRules::Little;
  // littleKey is static and takes no KeyState, so the answer depends on the press alone. Unlike in
  // the main window, Escape counts here only without Shift, and an added Shift or option turns the
  // other chords off too.
  KeyPress esc = escape();
  EXPECT_EQ(KeyRules::littleKey(esc), L::close);
  esc.shift = true;
  EXPECT_EQ(KeyRules::littleKey(esc), L::none);
  EXPECT_EQ(KeyRules::littleKey(chord("w")), L::close);
  EXPECT_EQ(KeyRules::littleKey(chord("o")), L::keep);
  EXPECT_EQ(KeyRules::littleKey(chord("o", true)), L::none);
  KeyPress alt = chord("w");
  alt.option = true;
  EXPECT_EQ(KeyRules::littleKey(alt), L::none);
}

TEST(KeyRules, AnExtensionsCommandComesBeforeTheBrowsersChordsAndThePage) {
  // The last field marks the press as an extension's. The command stays none, since the browser
  // has nothing of its own to run.
  const KeyOutcome extension{true, Command::none, 0, true};
  KeyPress media;
  media.name = "audioplay";
  KeyPress plain;
  plain.characters = "a";
  KeyPress superDigit = digit(2, false, true);
  // bound says whether an extension holds the chord. The rows set it against the browser's own
  // uses: digit 3 would otherwise select a tab, while switching spaces still wins, with digit 2
  // giving space 1. In the Escape row nothing is open, so the key passes, but the extension does
  // not get it.
  struct Case {
    const char* what;
    KeyPress key;
    bool bound, pageFocused, usesSpaces;
    KeyOutcome expected;
  } cases[] = {
      {"a browser chord an extension took", chord("b", true), true, false, false, extension},
      {"the same chord unbound", chord("b", true), false, false, false, {true, Command::bookmarkThisPage, 0}},
      {"a chord the page would get first", chord("b", true), true, true, false, extension},
      {"Ctrl and a digit", digit(3), true, false, false, extension},
      {"Super and a digit switches spaces first", superDigit, true, false, true, {true, Command::switchSpace, 1}},
      {"a media key alone", media, true, false, false, extension},
      {"a letter without a modifier is never a command", plain, true, false, false, {}},
      {"Escape still closes first", escape(), true, false, false, {}},
  };
  for (const auto& c : cases) {
    KeyRules rules;
    KeyState s;
    s.hasCurrent = true;
    s.extensionChord = c.bound;
    s.pageFocused = c.pageFocused;
    s.usesSpaces = c.usesSpaces;
    EXPECT_EQ(rules.handle(c.key, s), c.expected) << c.what;
  }
}

// Shift+] types "}", and a Cyrillic layout types its own letters on the keys: the chords go by the key, as
// the menus name them, whether or not a page has the focus.
TEST(KeyRules, ChordsGoByTheKeyWhateverItTypes) {
  // Shift still counts when the key decides. The key "," alone opens the settings, but with Shift
  // it has no command, so "<" passes both by its text and by its key.
  struct Case {
    const char* what;
    KeyPress key;
    KeyOutcome expected;
  } cases[] = {
      {"next tab", typed("}", "]", true), {true, Command::cycleTabs, 1}},
      {"previous tab", typed("{", "[", true), {true, Command::cycleTabs, -1}},
      {"back", typed("[", "[", false), {true, Command::goBack, 0}},
      {"russian next tab", typed("ъ", "]", true), {true, Command::cycleTabs, 1}},
      {"russian previous tab", typed("х", "[", true), {true, Command::cycleTabs, -1}},
      {"russian new tab", typed("е", "t", false), {true, Command::newTab, 0}},
      {"zoom out with shift", typed("_", "-", true), {true, Command::zoomOut, 0}},
      {"no row either way", typed("<", ",", true), {false, Command::none, 0}},
  };
  for (bool pageFocused : {false, true}) {
    for (const auto& c : cases) {
      KeyRules rules;
      KeyState s;
      s.hasCurrent = true;
      s.pageFocused = pageFocused;
      KeyOutcome out = rules.handle(c.key, s);
      // A chord the page gets first comes back unused before the browser takes it.
      if (!out.swallow && pageFocused && c.expected.swallow) out = rules.handle(c.key, s);
      EXPECT_EQ(out, c.expected) << c.what << (pageFocused ? " (page focused)" : "");
    }
  }
  // Tab cycling never goes to the page first, whatever the key types.
  KeyRules rules;
  KeyState s;
  s.pageFocused = true;
  // Asked directly, because the loop above would also accept a tab chord that went to the page
  // first and came back.
  EXPECT_FALSE(rules.pageGetsFirst(typed("ъ", "]", true), s));
  // The little window goes by the key as well: this letter sits on "o", which keeps the page.
  EXPECT_EQ(KeyRules::littleKey(typed("щ", "o")), KeyRules::Little::keep);
}

}  // namespace
}  // namespace tolva
