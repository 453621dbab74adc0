#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "panels/BookmarkOutline.h"

namespace tolva {

// The bookmarks panel: the tree in a card, a new folder, the imports from other browsers and the count.
class BookmarksPanel : public Gtk::Box {
 public:
  struct Actions {
    std::function<void(const std::string& url)> open;  // the panel and the dropdown close first
    BookmarkOutline::AskName askName;
    std::function<void()> newFolder;  // at the top level
    std::function<void()> close;
    std::vector<std::pair<std::string, std::function<void()>>> bringIn;  // one per browser to import from
  };

  BookmarksPanel(Bookmarks& store, Favicons& icons, Actions actions);
  ~BookmarksPanel() override;

  BookmarkOutline& outline() { return outline_; }
  // "1 bookmark", "2 bookmarks", … in the plural forms of the interface language.
  static std::string countText(std::size_t links);

 private:
  void follow();

  Bookmarks& store_;
  Actions actions_;
  Gtk::Label empty_;
  Gtk::ScrolledWindow scroll_;
  BookmarkOutline outline_;
  Gtk::Label count_;
  sigc::connection watch_;
};

}  // namespace tolva
