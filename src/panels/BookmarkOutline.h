#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <giomm/liststore.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/listview.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/treelistmodel.h>

#include "places/BookmarkOutlineModel.h"

namespace tolva {

class Favicons;

// The editable bookmark tree of the dropdown and the panel: a list over a tree model, folders opening in
// place, links opening on a click, a context menu per row and drags of rows onto folders or back to the
// top level. Decisions are BookmarkOutlineModel's; this keeps the rows in step with the store.
class BookmarkOutline : public Gtk::Box {
 public:
  // Asks for a folder name; `done` gets the text only when the person chose to create.
  using AskName = std::function<void(std::function<void(const std::string& name)> done)>;

  BookmarkOutline(Bookmarks& store, Favicons& icons, std::function<void(const std::string& url)> open,
                  AskName askName);
  ~BookmarkOutline() override;

  BookmarkOutlineModel& model() { return model_; }
  // Every folder closed again (each showing of the dropdown starts so).
  void closeAll();
  Gtk::ListView& view() { return view_; }

 private:
  class Item;
  void rebuild();
  Glib::RefPtr<Gio::ListModel> childrenOf(const Glib::RefPtr<Glib::ObjectBase>& item);
  Gtk::Widget* makeRow(const Glib::RefPtr<Gtk::TreeListRow>& row);
  void popUpMenu(Gtk::Widget& row, const BookmarkOutlineModel::Line& line, double x, double y);
  // Store changes from a row's own handlers wait until the handler is done: they rebuild the rows.
  void later(std::function<void()> change);

  BookmarkOutlineModel model_;
  Favicons& icons_;
  AskName askName_;
  Glib::RefPtr<Gio::ListStore<Glib::Object>> top_;
  Glib::RefPtr<Gtk::TreeListModel> tree_;
  Gtk::ListView view_;
  Glib::RefPtr<Gio::SimpleActionGroup> actions_;
  std::unique_ptr<Gtk::PopoverMenu> menu_;
  sigc::connection watch_;
};

}  // namespace tolva
