#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <sigc++/connection.h>

namespace tolva {

class ExtensionToolbar;

// The extensions menu: a row per running extension with an action (its icon, name, the reload tool for
// one loaded from a folder and the pin tool), then the store, loading an unpacked folder and the
// extensions settings. A row's tap closes the menu and presses that extension's action.
class ExtensionMenu : public Gtk::Box {
 public:
  // chooseFolder: asks for an unpacked extension's folder (the menu is closed by then).
  ExtensionMenu(ExtensionToolbar& toolbar, std::function<void()> chooseFolder);
  ~ExtensionMenu() override;

 private:
  void sync();
  ExtensionToolbar& toolbar_;
  Gtk::Box rows_{Gtk::Orientation::VERTICAL, 1};
  std::vector<sigc::connection> watch_;
};

}  // namespace tolva
