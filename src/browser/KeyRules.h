#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "browser/Command.h"

namespace tolva {

// One key press as the rules see it. Modifiers are the browser's roles, not the keyboard's labels: the
// window maps Ctrl to `command`, Alt to `option`, Super to `control`, and Ctrl on the Tab key to `control`
// (Ctrl+Tab is the desktop's tab-cycling chord; the role the Command key plays elsewhere).
struct KeyPress {
  enum class Special { none, escape, tab, left, right, up, down, enter, f5 };
  Special special = Special::none;
  std::string characters;     // the key's text without modifiers, lower-cased; empty when it has none
  // What the key types without Shift, found by its place on the keyboard: on the layout in use, or, where
  // that layout's letters are not Latin (Russian, Greek…), on the first layout where the key types a Latin
  // character. Chords are matched on it when the characters match no row: Ctrl+Shift+] arrives as "}", and
  // Ctrl+T on a Russian layout as "е". Empty when not known.
  std::string key;
  std::optional<int> digit;   // the digit of a number-row key found by position, not by layout
  bool shift = false;
  bool control = false;
  bool option = false;
  bool command = false;
  std::uint32_t time = 0;     // the event's timestamp and hardware code identify it when it comes back
  std::uint32_t code = 0;
  std::string name;           // the toolkit's name of the key, of its lower-case form ("a", "comma", "AudioPlay")

  // The digit of a number-row key from its X11 hardware key code (10…19 ↔ 1…9, 0).
  static std::optional<int> digitForCode(std::uint32_t code);
};

// What the rules read of the window and the browser at the moment of the key press.
struct KeyState {
  bool editingTab = false, peekTab = false, makingSpace = false, settingsShown = false, bookmarking = false;
  bool passwordsShown = false, historyShown = false, downloadsShown = false, suggesting = false, veiling = false;
  bool suggestionMarked = false;  // a row of the list under a sign-in box is marked by the arrow keys
  bool reviewing = false, finding = false, picked = false, editing = false;
  bool hasCurrent = false, currentBlank = false, currentTyping = false;
  bool showsOmnibox = false, hasOffers = false, usesSpaces = false;
  bool pageFocused = false;   // the focused widget is the current page
  bool textFocused = false;   // the focused widget takes text (an entry or text view of our own)
  bool pageEditable = false;  // an editable element of the page has focus
  bool floaterShown = false;  // the floating video panel is up
  bool extensionChord = false;  // an extension's keyboard command is bound to this press
};

// The decision: swallow the key and run a command, or pass it on (to the page, a text field, the menus).
struct KeyOutcome {
  bool swallow = false;
  Command command = Command::none;
  int argument = 0;
  bool extensionCommand = false;  // the press runs the extension command bound to it
  friend bool operator==(const KeyOutcome&, const KeyOutcome&) = default;
};

// The window's key table. It keeps one piece of memory: the chord last handed to the page first, so that
// the same event coming back unused is recognised and handled by the browser.
class KeyRules {
 public:
  KeyOutcome handle(const KeyPress& key, const KeyState& state);
  // Whether a command chord goes to the focused page first; remembers it when it does.
  bool pageGetsFirst(const KeyPress& key, const KeyState& state);
  // The little window's own keys: Escape and Ctrl+W close it, Ctrl+O keeps its tab.
  enum class Little { none, close, keep };
  static Little littleKey(const KeyPress& key);

 private:
  struct Held {
    std::uint32_t time;
    std::uint32_t code;
  };
  std::optional<Held> pageFirst_;
};

}  // namespace tolva
