#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>

#include "places/BookmarkMenuModel.h"
#include "places/BookmarksBarModel.h"

namespace tolva {

class Bookmarks;
class Favicons;

// The thin strip under the tab list showing the top level of the bookmark tree: links open, folders pop
// up their contents, and every item and the strip itself have a context menu. It scrolls sideways without
// scroll bars. Whether it shows is the window's business (the "bookmarks.bar" setting).
class BookmarksBar : public Gtk::Box {
 public:
  struct Actions {
    std::function<void(const std::string& url, bool newTab)> open;
    std::function<void(const std::optional<std::string>& parent)> newFolder;  // asks for the name
    std::function<void()> addThisPage;
    std::function<bool()> canAddThisPage;  // a current tab with an address
  };

  BookmarksBar(Bookmarks& store, Favicons& icons, Actions actions);
  ~BookmarksBar() override;

  // The item widgets in order (for tests and the automation's pictures).
  std::vector<Gtk::Widget*> itemWidgets() const;
  // What a click on the item with this id does now (the same as a pointer click).
  void clickItem(const std::string& id, bool newTab);
  Gtk::PopoverMenu* shownMenu() { return menu_ && menu_->get_visible() ? menu_.get() : nullptr; }

 private:
  void rebuild();
  Gtk::Widget* makeItem(const BookmarksBarModel::Item& item);
  void popUp(Gtk::Widget& at, const Glib::RefPtr<Gio::MenuModel>& model, double x, double y, bool pointed);
  Glib::RefPtr<Gio::MenuModel> folderMenu(const std::vector<BookmarkMenuModel::Item>& items, int& next);
  Glib::RefPtr<Gio::MenuModel> itemMenu(const BookmarksBarModel::Item& item);
  Glib::RefPtr<Gio::MenuModel> stripMenu();
  void later(std::function<void()> change);

  Bookmarks& store_;
  Favicons& icons_;
  Actions actions_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box items_{Gtk::Orientation::HORIZONTAL, 2};
  Gtk::Box line_;
  Glib::RefPtr<Gio::SimpleActionGroup> group_;
  std::unique_ptr<Gtk::PopoverMenu> menu_;
  std::vector<std::pair<std::string, Gtk::Widget*>> shown_;
  sigc::connection watch_;
};

}  // namespace tolva
