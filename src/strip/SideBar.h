#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/fixed.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include "strip/SlidingList.h"
#include "strip/SizeWatch.h"
#include "strip/SideBarMetrics.h"
#include "strip/TabWidgets.h"

namespace tolva {

class Browser;
class IconButton;
class NewSpaceCard;
class PinGrid;
class PinSquare;
class FaintRowButton;
class SideRow;
class Tab;
class SpaceDot;

// The tab list as a column at the window's leading edge, Preferences::sideWidth wide: back/forward/reload
// at the top, the pinned grid, the rows, "New tab", and a bottom bar with the space dot and bookmarks.
// Its trailing edge resizes it. The window places it at its leading edge, as tall as the window.
class SideBar : public Gtk::Overlay {
 public:
  explicit SideBar(Browser& browser);
  ~SideBar() override;

  SideBarMetrics metrics() const;
  int pageIndex() const { return pageIndex_(); }
  Gtk::Popover& bookmarksPopover() { return bookmarks_; }
  // The place in the bottom row, before the bookmarks button, where the extensions' buttons go.
  Gtk::Box& extensionPlace() { return extensionPlace_; }

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                     int& naturalBaseline) const override;

 private:
  int pageIndex_() const;
  void sync();
  // Makes the rows of the tabs near the view and lets the others go.
  void realise();
  void realiseSoon();
  // Scrolls the selected tab's row into view with the least scrolling; centred the first time.
  void reveal();
  SideRow* makeRow(const std::shared_ptr<Tab>& tab);
  void placePages();
  Gtk::Widget* parkedPage(int index);
  Browser& browser_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box top_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::Fixed pages_;
  Gtk::Box live_{Gtk::Orientation::VERTICAL, 0};
  PinGrid* grid_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_{Gtk::Orientation::VERTICAL, 0};
  SlidingList rows_{Gtk::Orientation::VERTICAL};
  FaintRowButton* newTab_ = nullptr;
  Gtk::Box bottom_{Gtk::Orientation::HORIZONTAL, 2};
  Gtk::Box extensionPlace_;
  SpaceDot* dot_ = nullptr;
  IconButton* bookmarksDoor_ = nullptr;
  Gtk::Popover bookmarks_;
  Gtk::Box edge_;
  Gtk::Box edgeLine_;
  NewSpaceCard* card_ = nullptr;
  Gtk::Widget* neighbour_ = nullptr;
  int neighbourIndex_ = -1;
  TabWidgets rowWidgets_;  // the rows of the tabs near the view
  std::optional<std::string> revealed_;  // the selected tab whose row was last brought into view
  bool centred_ = false;
  std::map<std::string, PinSquare*> tiles_;
  int pinFrom_ = 0;
  double grabbed_ = -1;
  int height_ = 0;
  std::vector<sigc::connection> watch_;
  // Heights follow the allocation.
  SizeWatch size_{*this, [this](int, int height) {
    if (height == height_) return;
    height_ = height;
    placePages();
  }};
};

}  // namespace tolva
