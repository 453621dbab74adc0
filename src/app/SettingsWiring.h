#pragma once
#include <functional>

namespace Gtk {
class Widget;
}

namespace tolva {

class Browser;
class FilterLists;
class MainWindow;
class Preferences;
class Shield;
class Updater;

// Shows the settings panel in the window while the browser asks for it, and answers its actions with
// the browser's stores, the blocker and the system.
struct SettingsWiring {
  static void place(MainWindow& window, Browser& browser, Preferences& prefs, Shield& shield, FilterLists& lists,
                    Updater& updater, std::function<Gtk::Widget*()> extensionsPage = nullptr);
};

}  // namespace tolva
