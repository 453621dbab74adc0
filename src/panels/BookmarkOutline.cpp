/*
 * Shows the bookmark store as a tree of rows and turns clicks, menu choices and drops into calls
 * on the outline model. Store changes come back through one watch, which rebuilds the top list and
 * opens the remembered folders again; child lists are made when a folder expands. Which folders
 * are open is kept in the model, because the rows do not survive a rebuild. Changes that a row or
 * its menu starts mostly go through `later`, so the widgets are not replaced under a running
 * handler.
 */
#include "panels/BookmarkOutline.h"

#include <giomm/menu.h>
#include <glibmm/main.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/noselection.h>
#include <gdkmm/contentprovider.h>

#include "core/InterfaceLanguage.h"
#include "core/Soon.h"
#include "panels/MarkView.h"
#include "places/BookmarkMoveTargets.h"
#include "places/Favicons.h"

namespace tolva {

// One line of the tree model: the line as the outline model describes it, and the node itself for a folder
// (its children become the line's own list when it opens).
class BookmarkOutline::Item : public Glib::Object {
 public:
  // make_refptr_for_instance takes over the reference that `new` made and adds none, so the
  // returned pointer is the sole owner.
  static Glib::RefPtr<Item> create(BookmarkOutlineModel::Line line, std::optional<Bookmark> folder) {
    return Glib::make_refptr_for_instance<Item>(new Item(std::move(line), std::move(folder)));
  }
  BookmarkOutlineModel::Line line;
  std::optional<Bookmark> folder;

 protected:
  Item(BookmarkOutlineModel::Line l, std::optional<Bookmark> f) : line(std::move(l)), folder(std::move(f)) {}
};

BookmarkOutline::BookmarkOutline(Bookmarks& store, Favicons& icons, std::function<void(const std::string& url)> open,
                                 AskName askName)
    : Gtk::Box(Gtk::Orientation::VERTICAL), model_(store, std::move(open)), icons_(icons),
      askName_(std::move(askName)) {
  add_css_class("bookmark-outline");
  top_ = Gio::ListStore<Glib::Object>::create();
  // The first false makes the model hand out TreeListRow objects rather than bare items, which the
  // bind handler and rebuild rely on. The second keeps new rows closed, leaving it to the model
  // which folders open.
  tree_ = Gtk::TreeListModel::create(
      top_, [this](const Glib::RefPtr<Glib::ObjectBase>& item) { return childrenOf(item); }, false, false);
  auto factory = Gtk::SignalListItemFactory::create();
  // The whole row is made at bind time, so a list item that is used again for another line gets a
  // fresh child with handlers for that line.
  factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
    auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(listItem->get_item());
    listItem->set_child(row ? *makeRow(row) : *Gtk::make_managed<Gtk::Box>());
    // Activation and selection by the list are off; the gestures added in makeRow do that work.
    listItem->set_activatable(false);
    listItem->set_selectable(false);
  });
  view_.set_model(Gtk::NoSelection::create(tree_));
  view_.set_factory(factory);
  view_.add_css_class("bookmark-outline-list");
  view_.set_vexpand(true);
  append(view_);

  // A drop beside every folder row lands at the top level.
  auto top = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
  top->signal_drop().connect(
      [this](const Glib::ValueBase& value, double, double) {
        Glib::Value<Glib::ustring> text;
        text.init(value.gobj());
        // The text is the bookmark id that a row's drag source put there. No target folder means
        // the top level.
        std::string id = text.get();
        later([this, id] { model_.drop(id, std::nullopt); });
        return true;
      },
      false);
  view_.add_controller(top);

  watch_ = store.roots.changed.connect([this](const std::vector<Bookmark>&) { rebuild(); });
  rebuild();
}

BookmarkOutline::~BookmarkOutline() {
  // The store is held by reference and the watch captures this outline, so the connection must end
  // here. The popover was attached with set_parent, which a Box does not undo by itself, so it has
  // to be unparented by hand.
  watch_.disconnect();
  if (menu_ && menu_->get_parent()) menu_->unparent();
}

void BookmarkOutline::later(std::function<void()> change) {
  // track_obj ties the change to this outline: a sigc slot made from it goes empty when the
  // outline is destroyed, so a waiting change does not run on a dead object.
  Soon::run(sigc::track_obj([change] { change(); }, *this));
}

// Rows are not collapsed one by one: the model forgets its open folders, and the rebuild then
// finds none to expand.
void BookmarkOutline::closeAll() {
  model_.closeAll();
  rebuild();
}

// Called by the tree model to learn what a row holds. An empty result marks the row as a leaf; a
// list, even one without entries, makes it expandable. Links and placeholder lines carry no
// folder, so they end here.
Glib::RefPtr<Gio::ListModel> BookmarkOutline::childrenOf(const Glib::RefPtr<Glib::ObjectBase>& object) {
  auto item = std::dynamic_pointer_cast<Item>(object);
  if (!item || !item->folder) return {};
  auto list = Gio::ListStore<Glib::Object>::create();
  int depth = item->line.depth + 1;
  for (auto& line : BookmarkOutlineModel::childLines(*item->folder, depth)) {
    std::optional<Bookmark> folder;
    // The node must be looked up before the append below moves `line` away, since the search needs
    // its id. The item keeps its own copy of the folder, from which the next level is built.
    if (line.kind == BookmarkOutlineModel::Line::Kind::node && line.isFolder)
      folder = Bookmarks::find(line.id, *item->folder->children);
    list->append(Item::create(std::move(line), std::move(folder)));
  }
  return list;
}

void BookmarkOutline::rebuild() {
  const auto& roots = model_.store().roots();
  // Emptying the top list drops every row below it too, along with its expanded state.
  top_->remove_all();
  for (const auto& node : roots) {
    std::optional<Bookmark> folder;
    if (node.isFolder()) folder = node;
    top_->append(Item::create(BookmarkOutlineModel::line(node, 0), std::move(folder)));
  }
  // Open folders open again; the rows of what they hold follow their folder, so the walk sees them too.
  for (guint i = 0; i < tree_->get_n_items(); ++i) {
    auto row = tree_->get_row(i);
    auto item = row ? std::dynamic_pointer_cast<Item>(row->get_item()) : nullptr;
    if (item && item->folder && model_.isOpen(item->line.id)) row->set_expanded(true);
  }
}

Gtk::Widget* BookmarkOutline::makeRow(const Glib::RefPtr<Gtk::TreeListRow>& row) {
  auto item = std::dynamic_pointer_cast<Item>(row->get_item());
  // A copy, so the handlers below keep their own id and address even after the item is gone. A row
  // without an item falls back to a default line.
  const BookmarkOutlineModel::Line line = item ? item->line : BookmarkOutlineModel::Line{};
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  box->set_margin_start(line.inset);
  // The placeholder returns before any gesture is attached, so it cannot be clicked, dragged or
  // dropped on.
  if (line.kind == BookmarkOutlineModel::Line::Kind::empty) {
    auto* empty = Gtk::make_managed<Gtk::Label>(line.title);
    empty->add_css_class("bookmark-empty");
    empty->set_xalign(0);
    box->set_margin_top(5);
    box->set_margin_bottom(5);
    box->append(*empty);
    return box;
  }
  box->add_css_class("bookmark-row");
  box->set_margin_end(0);
  box->set_tooltip_text(line.isFolder ? line.title : line.url);
  Gtk::Image* chevron = nullptr;
  if (line.isFolder) {
    chevron = Gtk::make_managed<Gtk::Image>();
    chevron->set_from_icon_name(model_.isOpen(line.id) ? "pan-down-symbolic" : "pan-end-symbolic");
    chevron->set_pixel_size(10);
    chevron->add_css_class("tolva-faint");
    box->append(*chevron);
    auto* folder = Gtk::make_managed<Gtk::Image>();
    folder->set_from_icon_name("folder-symbolic");
    folder->set_pixel_size(15);
    folder->add_css_class("tolva-soft");
    box->append(*folder);
  } else {
    // As wide as a folder's chevron, and the mark is as large as the folder icon, so titles at the
    // same depth line up.
    auto* blank = Gtk::make_managed<Gtk::Box>();
    blank->set_size_request(10, -1);
    box->append(*blank);
    auto* mark = Gtk::make_managed<MarkView>(15);
    if (!line.iconHost.empty()) mark->setIcon(icons_.textureFor(line.iconHost));
    mark->setLetter(line.letter);
    box->append(*mark);
  }
  auto* title = Gtk::make_managed<Gtk::Label>(line.title);
  title->set_xalign(0);
  title->set_hexpand(true);
  title->set_single_line_mode(true);
  title->set_ellipsize(Pango::EllipsizeMode::END);
  title->add_css_class("bookmark-title");
  box->append(*title);
  // Tests whether there is a count, not its value, so a count of 0 is still shown.
  if (line.count) {
    auto* count = Gtk::make_managed<Gtk::Label>(std::to_string(*line.count));
    count->add_css_class("bookmark-count");
    box->append(*count);
  }

  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  click->signal_released().connect([this, row, line, chevron](int, double, double) {
    if (line.isFolder) {
      // The model flips first, and the row and chevron then follow its answer, so the three agree
      // and the next rebuild restores the same state.
      model_.toggle(line.id);
      row->set_expanded(model_.isOpen(line.id));
      if (chevron) chevron->set_from_icon_name(model_.isOpen(line.id) ? "pan-down-symbolic" : "pan-end-symbolic");
      return;
    }
    std::string url = line.url;
    later([this, url] { model_.open(url); });
  });
  box->add_controller(click);

  auto context = Gtk::GestureClick::create();
  context->set_button(GDK_BUTTON_SECONDARY);
  // The bare `box` pointer holds because the box owns this gesture. The same goes for the drag
  // handlers below.
  context->signal_pressed().connect([this, box, line](int, double x, double y) { popUpMenu(*box, line, x, y); });
  box->add_controller(context);

  auto drag = Gtk::DragSource::create();
  drag->set_actions(Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
  drag->signal_prepare().connect(
      [id = line.id](double, double) {
        Glib::Value<Glib::ustring> value;
        value.init(Glib::Value<Glib::ustring>::value_type());
        // The id alone travels with the drag, as a string, which is the type both drop targets
        // accept.
        value.set(id);
        return Gdk::ContentProvider::create(value);
      },
      false);
  drag->signal_drag_begin().connect([box](const Glib::RefPtr<Gdk::Drag>&) { box->add_css_class("dragging"); });
  drag->signal_drag_end().connect(
      [box](const Glib::RefPtr<Gdk::Drag>&, bool) { box->remove_css_class("dragging"); });
  box->add_controller(drag);

  // Being deeper in the widget tree, this target gets a drop before the one on the list. A link's
  // row has none, so a drop on it reaches the list's target and goes to the top level.
  if (line.isFolder) {
    auto onto = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    onto->signal_drop().connect(
        [this, target = line.id](const Glib::ValueBase& value, double, double) {
          Glib::Value<Glib::ustring> text;
          text.init(value.gobj());
          std::string id = text.get();
          later([this, id, target] { model_.drop(id, target); });
          return true;
        },
        false);
    box->add_controller(onto);
  }
  return box;
}

// Builds the menu and its actions afresh for one line at each press. Every item is tied to its
// action by name, "outline." plus the name in the group, so the two strings must be changed
// together.
void BookmarkOutline::popUpMenu(Gtk::Widget& row, const BookmarkOutlineModel::Line& line, double x, double y) {
  auto menu = Gio::Menu::create();
  actions_ = Gio::SimpleActionGroup::create();
  const std::string id = line.id;
  auto first = Gio::Menu::create();
  if (!line.isFolder) {
    std::string url = line.url;
    first->append(tr("Open"), "outline.open");
    actions_->add_action("open", [this, url] { later([this, url] { model_.open(url); }); });
    menu->append_section(first);
    // A link's Open stays alone in its section and a new one starts for the submenu; for a folder,
    // New Folder Inside and Move to share a section.
    first = Gio::Menu::create();
  } else {
    first->append(tr("New Folder Inside…"), "outline.new-folder");
    actions_->add_action("new-folder", [this, id] {
      // Nothing is created until the asker calls back with a name; without an asker the item does
      // nothing.
      if (!askName_) return;
      askName_([this, id](const std::string& name) { model_.createFolder(name, id); });
    });
  }
  auto moveMenu = Gio::Menu::create();
  auto topSection = Gio::Menu::create();
  topSection->append(tr("Top Level"), "outline.move-top");
  actions_->add_action("move-top", [this, id] { later([this, id] { model_.moveTo(id, std::nullopt); }); });
  moveMenu->append_section(topSection);
  auto targets = model_.moveTargets(id);
  if (!targets.empty()) {
    auto folders = Gio::Menu::create();
    for (std::size_t i = 0; i < targets.size(); ++i) {
      // The index makes the name unique: the first target becomes "move-0", reached as
      // "outline.move-0". It cannot clash with "move-top".
      std::string name = "move-" + std::to_string(i);
      folders->append(BookmarkMoveTargets::label(targets[i]), "outline." + name);
      actions_->add_action(name, [this, id, target = targets[i].id] {
        later([this, id, target] { model_.moveTo(id, target); });
      });
    }
    moveMenu->append_section(folders);
  }
  first->append_submenu(tr("Move to"), moveMenu);
  menu->append_section(first);
  auto last = Gio::Menu::create();
  last->append(line.isFolder ? tr("Remove Folder") : tr("Remove"), "outline.remove");
  actions_->add_action("remove", [this, id] { later([this, id] { model_.remove(id); }); });
  menu->append_section(last);

  // Replaces the group of the previous menu under the same prefix, so its items act on the line
  // pressed now.
  insert_action_group("outline", actions_);
  if (!menu_) {
    // On the outline, not on the row: a row goes when the store changes, the menu may still be closing.
    menu_ = std::make_unique<Gtk::PopoverMenu>();
    menu_->set_parent(*this);
    menu_->set_has_arrow(false);
  }
  menu_->set_menu_model(menu);
  double ox = 0, oy = 0;
  // The press is measured from the row, but the popover hangs on the outline. For a row starting
  // 56 pixels down, a press at (20, 10) becomes (20, 66), give or take the row's own sideways
  // offset.
  row.translate_coordinates(*this, x, y, ox, oy);
  menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(ox), static_cast<int>(oy), 1, 1));
  menu_->popup();
}

}  // namespace tolva
