#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/popover.h>
#include <sigc++/connection.h>

namespace tolva {

class ExtensionAnchors;
class ExtensionIcon;
class ExtensionToolbar;
class IconButton;

// The pinned extensions' action buttons followed by the extensions menu button, as the tab strip and the
// sidebar show them; nothing at all while no extension is installed. The menu pops up from its button
// towards `edge` while the toolbar says the menu is open.
class ExtensionSlot : public Gtk::Box {
 public:
  ExtensionSlot(ExtensionToolbar& toolbar, ExtensionAnchors& anchors, Gtk::PositionType edge,
                std::function<void()> chooseFolder);
  ~ExtensionSlot() override;

 private:
  struct Action {
    Gtk::Button* button = nullptr;
    ExtensionIcon* icon = nullptr;
  };
  void sync();
  void syncLater();
  void followMenu(bool open);

  ExtensionToolbar& toolbar_;
  ExtensionAnchors& anchors_;
  std::function<void()> chooseFolder_;
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 2};
  IconButton* extensionsButton_ = nullptr;
  Gtk::Popover menu_;
  std::vector<std::string> order_;
  std::map<std::string, Action> actions_;
  bool syncQueued_ = false;
  std::vector<sigc::connection> watch_;
};

}  // namespace tolva
