#include "app/ExtensionKeys.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/window.h>

#include "browser/KeyRules.h"
#include "extensions/engine/ExtensionCommands.h"
#include "extensions/engine/ExtensionShortcut.h"

namespace tolva {

void ExtensionKeys::place(Gtk::Window& window, ExtensionCommands& commands, std::function<nlohmann::json()> currentTab) {
  // Added after the window's own controller: in the same phase the browser's shortcuts come first.
  auto controller = Gtk::EventControllerKey::create();
  controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  controller->signal_key_pressed().connect(
      [&commands, currentTab = std::move(currentTab)](guint keyval, guint keycode, Gdk::ModifierType state) {
        ShortcutKey key;
        key.ctrl = (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
        key.alt = (state & Gdk::ModifierType::ALT_MASK) == Gdk::ModifierType::ALT_MASK;
        key.shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
        // A digit by its place on the keyboard, so that Shift does not turn it into a sign.
        if (auto digit = KeyPress::digitForCode(keycode)) {
          key.key = std::to_string(*digit);
        } else {
          const char* name = gdk_keyval_name(gdk_keyval_to_lower(keyval));
          key.key = name ? ExtensionShortcut::keyName(name) : std::string();
        }
        if (key.key.empty()) return false;
        if (!commands.commandFor(key)) return false;
        return commands.handleKey(key, currentTab ? currentTab() : nlohmann::json());
      },
      false);
  window.add_controller(controller);
}

}  // namespace tolva
