#pragma once
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include "strip/IconButton.h"

namespace tolva {

class TabListModel;
class Tab;

// Back, forward, and reload or stop, for the current tab.
class NavigationButtons : public Gtk::Box {
 public:
  struct Looks {
    bool back = false, forward = false, reload = false;
    std::string third;  // "xmark" while loading, else "arrow.clockwise"
    std::string backHelp, forwardHelp, thirdHelp;
  };
  // What the three buttons show for a tab (none: the dimmed placeholder without help texts).
  static Looks looks(const Tab* tab);

  explicit NavigationButtons(TabListModel& list);
  ~NavigationButtons() override;

 private:
  void follow();
  void refresh();
  TabListModel& list_;
  IconButton back_, forward_, third_;
  std::vector<sigc::connection> listWatch_, tabWatch_;
};

}  // namespace tolva
