#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/fixed.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/windowhandle.h>
#include <sigc++/connection.h>

#include "strip/SlidingList.h"
#include "strip/SizeWatch.h"
#include "strip/TabBarMetrics.h"
#include "strip/TabWidgets.h"

namespace tolva {

class Browser;
class IconButton;
class NavigationButtons;
class NewSpaceCard;
class SpaceDot;
class Tab;
class TabPill;

// The tab list as one 52-high strip across the top of the window: the band for the window's buttons,
// the space dot, the current space's pills (scrolling once they no longer fit), the new-tab button, and
// back/forward/reload and bookmarks at the trailing end. The window places it above the page.
class TabBar : public Gtk::Box {
 public:
  explicit TabBar(Browser& browser);
  ~TabBar() override;

  TabBarMetrics metrics() const;
  bool cardShown() const;
  int currentIndex() const;
  // The trailing group's popover for the bookmarks dropdown: its content belongs to the bookmarks view.
  Gtk::Popover& bookmarksPopover() { return bookmarks_; }
  // The place first in the trailing group, before back/forward/reload, where the extensions' buttons go.
  Gtk::Box& extensionPlace() { return extensionPlace_; }
  // Dropped addresses and texts open as tabs; the list shows where it lands. Also used by the sidebar.
  static void acceptDrops(Gtk::Widget& list, Browser& browser);

 private:
  void sync();
  void layout();
  std::vector<double> extents(const TabBarMetrics& m) const;
  // Makes the pills of the tabs near the view and lets the others go.
  void realise();
  void realiseSoon();
  TabPill* makePill(const std::shared_ptr<Tab>& tab);
  void previews();
  double doors() const;
  Browser& browser_;
  Gtk::WindowHandle lead_;  // the band of the window's buttons drags the window
  Gtk::Fixed area_;
  Gtk::ScrolledWindow scroller_;
  SlidingList row_;
  Gtk::Box preview_{Gtk::Orientation::HORIZONTAL, 2};
  Gtk::Button plus_;
  Gtk::WindowHandle spacer_;  // empty strip drags the window
  Gtk::Box kept_;             // but not near the trailing edge
  Gtk::Box trailing_{Gtk::Orientation::HORIZONTAL, 2};
  Gtk::Box extensionPlace_;
  SpaceDot* dot_ = nullptr;
  NavigationButtons* navigationButtons_ = nullptr;
  IconButton* bookmarksDoor_ = nullptr;
  Gtk::Popover bookmarks_;
  NewSpaceCard* card_ = nullptr;
  TabWidgets pills_;
  std::vector<TabPill*> previewPills_;
  double width_ = 0, doors_ = 0;
  bool nearby_ = false;
  std::vector<sigc::connection> watch_;
  // Every width is a function of the strip's width.
  SizeWatch size_{*this, [this](int width, int) {
    if (width == width_) return;
    width_ = width;
    layout();
  }};
  // So is the room the trailing group leaves (its extension buttons come and go).
  SizeWatch doorsSize_{trailing_, [this](int, int) {
    if (doors() != doors_) layout();
  }};
};

}  // namespace tolva
