#pragma once
#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "panels/BookmarkOutline.h"

namespace tolva {

// The popover of the bookmarks button: the tree, or a line saying there is none, and three actions in
// the foot. None of them closes it.
class BookmarksDropdown : public Gtk::Box {
 public:
  struct Actions {
    std::function<void(const std::string& url)> open;  // the dropdown and the panel close first
    BookmarkOutline::AskName askName;
    std::function<void()> addThisPage;
    std::function<void()> newFolder;  // at the top level
    std::function<void()> manage;     // shows the bookmarks panel
  };

  BookmarksDropdown(Bookmarks& store, Favicons& icons, Actions actions);
  ~BookmarksDropdown() override;

  BookmarkOutline& outline() { return outline_; }

 private:
  void follow();

  Bookmarks& store_;
  Actions actions_;
  Gtk::Label empty_;
  Gtk::ScrolledWindow scroll_;
  BookmarkOutline outline_;
  sigc::connection watch_;
};

}  // namespace tolva
