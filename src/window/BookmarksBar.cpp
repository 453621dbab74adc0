/*
 * Shows the store's root bookmarks as a strip that scrolls sideways, and turns clicks and menu
 * choices into calls on the store or on the actions the owner passed in. A change of the roots
 * throws all item widgets away and builds them again, so a click carries an id and the node is
 * looked up afresh. Each menu belongs to the action group in group_: building a menu fills a new
 * group, and popUp() installs it under the "bar" prefix. A menu must therefore be popped up before
 * another one is built.
 */
#include "window/BookmarksBar.h"

#include <giomm/menu.h>
#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "core/InterfaceLanguage.h"
#include "core/Soon.h"
#include "panels/MarkView.h"
#include "places/BookmarkMoveTargets.h"
#include "places/Bookmarks.h"
#include "places/Favicons.h"

namespace tolva {

BookmarksBar::BookmarksBar(Bookmarks& store, Favicons& icons, Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL), store_(store), icons_(icons), actions_(std::move(actions)) {
  add_css_class("bookmarks-bar");
  add_css_class("tolva-base");
  set_hexpand(true);
  // Sideways only, and without bars: the items scroll under the pointer's wheel or a swipe.
  scroll_.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
  scroll_.set_size_request(-1, 29);
  scroll_.set_hexpand(true);
  items_.set_margin_start(10);
  items_.set_margin_end(10);
  items_.set_valign(Gtk::Align::CENTER);
  items_.set_halign(Gtk::Align::START);
  // items_ is only as wide as its bookmarks. This box around it fills the strip, so a right click
  // beside the items still reaches the strip's menu.
  auto* content = Gtk::make_managed<Gtk::Box>();
  content->set_size_request(-1, 29);
  content->append(items_);
  scroll_.set_child(*content);
  append(scroll_);
  line_.add_css_class("tolva-rule");
  line_.set_size_request(-1, 1);
  append(line_);

  auto context = Gtk::GestureClick::create();
  context->set_button(GDK_BUTTON_SECONDARY);
  context->signal_pressed().connect([this, content](int, double x, double y) {
    popUp(*content, stripMenu(), x, y, true);
  });
  content->add_controller(context);

  watch_ = store.roots.changed.connect([this](const std::vector<Bookmark>&) { rebuild(); });
  rebuild();
}

BookmarksBar::~BookmarksBar() {
  // The handler captures this, so it must not outlive the bar.
  watch_.disconnect();
  // The popover was attached with set_parent(), not appended, so the box does not release it as it
  // does its children; it has to be unparented by hand before the bar goes.
  if (menu_ && menu_->get_parent()) menu_->unparent();
}

void BookmarksBar::later(std::function<void()> change) {
  // track_obj ties the closure to the bar: a sigc slot made from it is emptied when the bar is
  // destroyed. That matters because the closures handed in here capture this.
  Soon::run(sigc::track_obj([change] { change(); }, *this));
}

std::vector<Gtk::Widget*> BookmarksBar::itemWidgets() const {
  std::vector<Gtk::Widget*> out;
  for (const auto& [id, widget] : shown_) out.push_back(widget);
  return out;
}

void BookmarksBar::rebuild() {
  while (auto* child = items_.get_first_child()) items_.remove(*child);
  // shown_ holds plain pointers to managed widgets, which die once removed from items_, so the two
  // are emptied and refilled together and keep the same order.
  shown_.clear();
  for (const auto& item : BookmarksBarModel::items(store_.roots())) {
    Gtk::Widget* widget = makeItem(item);
    shown_.emplace_back(item.id, widget);
    items_.append(*widget);
  }
}

Gtk::Widget* BookmarksBar::makeItem(const BookmarksBarModel::Item& item) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  box->add_css_class("bar-item");
  box->set_size_request(-1, 22);
  box->set_valign(Gtk::Align::CENTER);
  box->set_tooltip_text(item.tooltip);
  if (item.isFolder) {
    auto* folder = Gtk::make_managed<Gtk::Image>();
    folder->set_from_icon_name("folder-symbolic");
    folder->set_pixel_size(13);
    folder->add_css_class("tolva-soft");
    box->append(*folder);
  } else {
    auto* mark = Gtk::make_managed<MarkView>(13);
    // An item without a host gets no icon lookup, only its letter.
    if (!item.iconHost.empty()) mark->setIcon(icons_.textureFor(item.iconHost));
    mark->setLetter(item.letter);
    mark->set_valign(Gtk::Align::CENTER);
    box->append(*mark);
  }
  auto* title = Gtk::make_managed<Gtk::Label>(item.title);
  title->set_single_line_mode(true);
  title->set_ellipsize(Pango::EllipsizeMode::END);
  title->set_max_width_chars(20);  // about 150 points of text
  title->set_xalign(0);
  title->add_css_class("bar-title");
  box->append(*title);
  if (item.isFolder) {
    auto* chevron = Gtk::make_managed<Gtk::Image>();
    chevron->set_from_icon_name("pan-down-symbolic");
    chevron->set_pixel_size(8);
    chevron->add_css_class("tolva-faint");
    box->append(*chevron);
  }

  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  // The lambda holds a plain pointer to its own gesture. A RefPtr would make the gesture keep
  // itself alive through its handler; the box owns it for as long as the handler can run.
  click->signal_released().connect([this, click = click.get(), id = item.id](int, double, double) {
    // Masking first lets Control count even when other modifiers or lock keys are on.
    bool newTab = (click->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
    clickItem(id, newTab);
  });
  box->add_controller(click);

  auto context = Gtk::GestureClick::create();
  context->set_button(GDK_BUTTON_SECONDARY);
  context->signal_pressed().connect([this, context = context.get(), box, item](int, double x, double y) {
    // Claiming the press keeps it from the gesture on the strip around the item, which would
    // otherwise open its own menu in place of this one.
    context->set_state(Gtk::EventSequenceState::CLAIMED);
    popUp(*box, itemMenu(item), x, y, true);
  });
  box->add_controller(context);
  return box;
}

void BookmarksBar::clickItem(const std::string& id, bool newTab) {
  // The bookmark may have been removed since the item was drawn; then the click does nothing.
  // Otherwise its model is made anew, so the address or folder contents are the current ones.
  auto node = Bookmarks::find(id, store_.roots());
  if (!node) return;
  auto item = BookmarksBarModel::item(*node, store_.roots());
  switch (item.click) {
    case BookmarksBarModel::Click::open:
      // Checked again when it opens: the open action refuses what may not be opened.
      if (actions_.open && Bookmark::openable(item.url)) actions_.open(item.url, newTab);
      break;
    case BookmarksBarModel::Click::popUpFolder: {
      // The folder's own widget is needed as the place the menu hangs from. A folder that is not
      // on the bar opens nothing.
      Gtk::Widget* at = nullptr;
      for (const auto& [shownId, widget] : shown_)
        if (shownId == id) at = widget;
      if (!at) return;
      // The group must exist before folderMenu() runs, which adds an action to it for each link.
      group_ = Gio::SimpleActionGroup::create();
      int next = 0;
      auto model = folderMenu(BookmarkMenuModel::folderContents(*node), next);
      popUp(*at, model, 0, 0, false);
      break;
    }
    case BookmarksBarModel::Click::nothing: break;
  }
}

// Builds one level and calls itself for each subfolder. The counter goes by reference because all
// levels share one group, where a repeated name would replace the earlier action. A link, a
// subfolder with one link and a further link get link-0, link-1 and link-2.
Glib::RefPtr<Gio::MenuModel> BookmarksBar::folderMenu(const std::vector<BookmarkMenuModel::Item>& items, int& next) {
  auto menu = Gio::Menu::create();
  auto section = Gio::Menu::create();
  for (const auto& item : items) {
    using Kind = BookmarkMenuModel::Item::Kind;
    switch (item.kind) {
      case Kind::separator:
        // Entries gather in the open section; a separator closes it and starts the next. The last
        // section has no separator after it and is appended past the loop.
        menu->append_section(section);
        section = Gio::Menu::create();
        break;
      case Kind::link: {
        std::string name = "link-" + std::to_string(next++);
        section->append(item.title, "bar." + name);
        group_->add_action(name, [this, url = item.url] {
          later([this, url] {
            if (actions_.open && Bookmark::openable(url)) actions_.open(url, false);
          });
        });
        break;
      }
      case Kind::folder: section->append_submenu(item.title, folderMenu(item.children, next)); break;
      case Kind::empty: {
        std::string name = "empty-" + std::to_string(next++);
        section->append(tr(item.title), "bar." + name);
        // The disabled action makes the line show greyed, as a note that cannot be chosen.
        group_->add_action(name)->set_enabled(false);
        break;
      }
    }
  }
  menu->append_section(section);
  return menu;
}

Glib::RefPtr<Gio::MenuModel> BookmarksBar::itemMenu(const BookmarksBarModel::Item& item) {
  // A fresh group for each menu: names such as "open" and "remove" are the same for every item,
  // and their actions carry the id or address of the item they were made for.
  group_ = Gio::SimpleActionGroup::create();
  auto menu = Gio::Menu::create();
  auto section = Gio::Menu::create();
  const std::string id = item.id;
  for (auto entry : item.menu) {
    using Entry = BookmarksBarModel::Entry;
    switch (entry) {
      case Entry::divider:
        menu->append_section(section);
        section = Gio::Menu::create();
        break;
      case Entry::open:
        section->append(tr("Open"), "bar.open");
        group_->add_action("open", [this, url = item.url] {
          later([this, url] {
            if (actions_.open && Bookmark::openable(url)) actions_.open(url, false);
          });
        });
        break;
      case Entry::newFolderInside:
        section->append(tr("New Folder Inside…"), "bar.new-folder");
        group_->add_action("new-folder", [this, id] {
          if (actions_.newFolder) actions_.newFolder(id);
        });
        break;
      case Entry::moveTo: {
        auto move = Gio::Menu::create();
        auto top = Gio::Menu::create();
        top->append(tr("Top Level"), "bar.move-top");
        // No target stands for the top level, outside any folder.
        group_->add_action("move-top", [this, id] { later([this, id] { store_.move(id, std::nullopt); }); });
        move->append_section(top);
        if (!item.moveTargets.empty()) {
          auto folders = Gio::Menu::create();
          for (std::size_t i = 0; i < item.moveTargets.size(); ++i) {
            std::string name = "move-" + std::to_string(i);
            folders->append(BookmarkMoveTargets::label(item.moveTargets[i]), "bar." + name);
            // The action keeps the target's id, not its place in the list; the number only makes
            // the name unique, as in move-0 and move-1.
            group_->add_action(name, [this, id, target = item.moveTargets[i].id] {
              later([this, id, target] { store_.move(id, target); });
            });
          }
          move->append_section(folders);
        }
        section->append_submenu(tr("Move to"), move);
        break;
      }
      case Entry::removeFolder:
      case Entry::removeBookmark:
        section->append(entry == Entry::removeFolder ? tr("Remove Folder") : tr("Remove Bookmark"), "bar.remove");
        // Both entries share this action, since the store removes either kind by id; only the
        // label differs.
        group_->add_action("remove", [this, id] { later([this, id] { store_.remove(id); }); });
        break;
    }
  }
  menu->append_section(section);
  return menu;
}

Glib::RefPtr<Gio::MenuModel> BookmarksBar::stripMenu() {
  group_ = Gio::SimpleActionGroup::create();
  auto menu = Gio::Menu::create();
  menu->append(tr("New Folder…"), "bar.new-folder");
  group_->add_action("new-folder", [this] {
    // No parent is passed, unlike the item menu's entry, which hands over the folder's id.
    if (actions_.newFolder) actions_.newFolder(std::nullopt);
  });
  menu->append(tr("Add This Page"), "bar.add-page");
  auto add = group_->add_action("add-page", [this] {
    if (actions_.addThisPage) actions_.addThisPage();
  });
  // Decided once, as the menu is built. A missing callback greys the entry too.
  add->set_enabled(actions_.canAddThisPage && actions_.canAddThisPage());
  return menu;
}

void BookmarksBar::popUp(Gtk::Widget& at, const Glib::RefPtr<Gio::MenuModel>& model, double x, double y,
                         bool pointed) {
  // Replaces the group of the menu shown before. The popover is a child of the bar, so its "bar."
  // names are looked up from there.
  insert_action_group("bar", group_);
  if (!menu_) {
    // On the bar itself: items go whenever the store changes, the menu may still be closing then.
    menu_ = std::make_unique<Gtk::PopoverMenu>();
    menu_->set_parent(*this);
  }
  menu_->set_menu_model(model);
  // A menu opened at the pointer has no arrow; a folder's menu has one, aimed at its item.
  menu_->set_has_arrow(!pointed);
  menu_->set_position(Gtk::PositionType::BOTTOM);
  double ox = 0, oy = 0;
  if (pointed) {
    // The popover takes its rectangle in the bar's coordinates, while the click was measured in
    // the widget's. A click at x 5 in an item that starts at 120 points to 125.
    at.translate_coordinates(*this, x, y, ox, oy);
    menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(ox), static_cast<int>(oy), 1, 1));
  } else {
    at.translate_coordinates(*this, 0, 0, ox, oy);
    // Here the rectangle covers the whole item, so the menu hangs from its lower edge and not from
    // a point inside it.
    menu_->set_pointing_to(
        Gdk::Rectangle(static_cast<int>(ox), static_cast<int>(oy), at.get_width(), at.get_height()));
  }
  menu_->popup();
}

}  // namespace tolva
