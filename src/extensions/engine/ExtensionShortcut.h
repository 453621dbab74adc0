#pragma once
#include <optional>
#include <string>

namespace tolva {

// A key press as the engine compares it with extensions' shortcuts: the key's name in the shortcut
// syntax ("A", "7", "Comma", "Period", "Up", "F5", "MediaPlayPause", "Space", "PageUp") and the
// modifiers held. The window's key handling builds it from the toolkit's key event.
struct ShortcutKey {
  std::string key;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool operator==(const ShortcutKey& other) const = default;
};

// An extension command's shortcut, "Ctrl+Shift+Y": Ctrl or Alt (not both) with an optional Shift and one
// key; media keys stand alone. "Command" and "MacCtrl" are read as Ctrl, as on other systems.
class ExtensionShortcut {
 public:
  // none when the text is no valid shortcut; error (when given) says why.
  static std::optional<ShortcutKey> parse(const std::string& text, std::string* error = nullptr);
  // The key's name in the shortcut syntax from a lower-case key name as the toolkit spells it ("a",
  // "comma", "page_up", "audionext"); empty when extensions cannot use that key.
  static std::string keyName(const std::string& toolkitName);
  // "Ctrl+Shift+Y" again, in a canonical order.
  static std::string text(const ShortcutKey& press);
};

}  // namespace tolva
