#pragma once
#include <functional>
#include <optional>
#include <string>

#include <sigc++/signal.h>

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
// the browser's stores, the blocker and the system. savingOwner names the extension that took over
// password saving; extensionsChanged tells that it may have changed.
struct SettingsWiring {
  static void place(MainWindow& window, Browser& browser, Preferences& prefs, Shield& shield, FilterLists& lists,
                    Updater& updater, std::function<Gtk::Widget*()> extensionsPage = nullptr,
                    std::function<std::optional<std::string>()> savingOwner = nullptr,
                    sigc::signal<void()>* extensionsChanged = nullptr);
};

}  // namespace tolva
