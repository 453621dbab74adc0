#include "app/ExtensionKeys.h"

#include "browser/KeyRules.h"
#include "extensions/engine/ExtensionCommands.h"
#include "extensions/engine/ExtensionShortcut.h"
#include "window/MainWindow.h"

namespace tolva {

namespace {

// The press as extensions' shortcuts name it: Ctrl and Alt as they are, a digit by its place on the
// keyboard, so that Shift does not turn it into a sign.
ShortcutKey shortcutOf(const KeyPress& press) {
  ShortcutKey key;
  key.ctrl = press.command;
  key.alt = press.option;
  key.shift = press.shift;
  if (press.digit) key.key = std::to_string(*press.digit);
  else if (!press.name.empty()) key.key = ExtensionShortcut::keyName(press.name);
  return key;
}

}  // namespace

void ExtensionKeys::place(MainWindow& window, ExtensionCommands& commands, std::function<nlohmann::json()> currentTab,
                          std::weak_ptr<bool> alive) {
  window.extensionChord = [&commands, alive](const KeyPress& press) {
    if (alive.expired()) return false;
    const ShortcutKey key = shortcutOf(press);
    return !key.key.empty() && commands.commandFor(key).has_value();
  };
  window.runExtensionChord = [&commands, alive, currentTab = std::move(currentTab)](const KeyPress& press) {
    if (alive.expired()) return;
    commands.handleKey(shortcutOf(press), currentTab ? currentTab() : nlohmann::json());
  };
}

}  // namespace tolva
