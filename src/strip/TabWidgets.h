#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "strip/SlidingList.h"

namespace tolva {

class Tab;

// The widgets a list of thousands of tabs keeps: those of the tabs near the view, and always of the
// selected, edited and carried ones. The others go as the view moves on.
class TabWidgets {
 public:
  using Tabs = std::vector<std::shared_ptr<Tab>>;
  struct Kept {
    std::vector<SlidingList::Placed> order;
    Gtk::Widget* live = nullptr;
  };
  struct Ask {
    std::pair<int, int> near;  // the places near the view
    std::optional<std::string> active, editing;
    std::function<bool(const Tab&)> listed;  // whether the list shows the tab (the others have no place)
    std::function<Gtk::Widget*(const std::shared_ptr<Tab>&)> make;
    std::function<void(Gtk::Widget&, bool live)> mark;  // told of every kept widget
  };

  // Keeps the widgets asked for, making those missing; the others are hidden and go once idle.
  Kept keep(const Tabs& tabs, const Ask& ask);
  // What a widget's drag tells as it carries it: the list draws it and its widget is kept meanwhile.
  std::function<void(bool held, double travel)> follower(SlidingList& list, Gtk::Widget& widget,
                                                         std::weak_ptr<Tab> tab);
  // Runs the work once, soon, however often asked before: out of a scroller's own layout, before the next
  // frame is drawn.
  void soon(Gtk::Widget& owner, std::function<void()> work);
  const std::map<std::string, Gtk::Widget*>& all() const { return widgets_; }

 private:
  std::map<std::string, Gtk::Widget*> widgets_;
  std::optional<std::string> carried_;
  bool pending_ = false;
};

}  // namespace tolva
