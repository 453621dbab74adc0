#include "app/TolvaApp.h"
#include "TolvaPaths.h"

#include <glib-unix.h>
#include <giomm/appinfo.h>
#include <gtkmm/popovermenubar.h>

#include <csignal>

#include "app/CrashLog.h"
#include "app/FeedbackMail.h"
#include "core/InterfaceLanguage.h"
#include "core/Storage.h"
#include "window/MainWindow.h"
#include "window/MenuLine.h"
#include "window/StaleMotionFilter.h"


namespace tolva {

std::string TolvaApp::applicationId() {
  const auto& probe = Storage::probeName();
  if (!probe) return Storage::appId;
  std::string part = "p";
  for (char c : *probe) part += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return std::string(Storage::appId) + ".probe." + part;
}

Glib::RefPtr<TolvaApp> TolvaApp::create(Clock& clock) { return Glib::make_refptr_for_instance(new TolvaApp(clock)); }

TolvaApp::TolvaApp(Clock& clock)
    : Gtk::Application(applicationId(), Gio::Application::Flags::HANDLES_OPEN), clock_(clock), links_(clock) {
  links_.needWindow = [this] { activate(); };
}

TolvaApp::~TolvaApp() {
  for (guint source : signalSources_) g_source_remove(source);
}

void TolvaApp::quitNow() {
  if (window_) window_->close();
  quit();
}

void TolvaApp::quitOnSignals() {
  if (!signalSources_.empty()) return;
  for (int number : {SIGTERM, SIGINT, SIGHUP})
    signalSources_.push_back(g_unix_signal_add(number, +[](gpointer self) -> gboolean {
      static_cast<TolvaApp*>(self)->quitNow();
      return G_SOURCE_CONTINUE;
    }, this));
}

void TolvaApp::on_startup() {
  Gtk::Application::on_startup();
  CrashLog::install();
  signal_window_added().connect([](Gtk::Window* window) { StaleMotionFilter::attach(*window); });
  buildMenus();
}

void TolvaApp::on_activate() {
  if (!window_) {
    window_ = new MainWindow(Glib::wrap(gobj(), true), clock_);
    window_->signal_hide().connect([this] {
      // The window is gone for good: the application quits with it.
      auto* gone = window_;
      window_ = nullptr;
      Glib::signal_idle().connect_once([gone] { delete gone; });
    });
    if (windowMade) windowMade(*window_);
    refreshMenus();
    placeLineIcons();
  }
  window_->present();
}

void TolvaApp::on_open(const type_vec_files& files, const Glib::ustring&) {
  for (const auto& file : files) links_.receive(file->get_uri());
  if (!window_) activate();
}

void TolvaApp::on_shutdown() {
  links_.terminate();
  Gtk::Application::on_shutdown();
}

void TolvaApp::dispatch(Command command, int argument) {
  if (command == Command::sendFeedback) {
    FeedbackMail::send();
    return;
  }
  if (perform) perform(command, argument);
}

Glib::RefPtr<Gio::SimpleAction> TolvaApp::action(const std::string& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void TolvaApp::buildMenus() {
  auto bar = Gio::Menu::create();
  for (const auto& menu : MenuCommands::menus()) {
    auto top = Gio::Menu::create();
    auto section = Gio::Menu::create();
    auto flush = [&] {
      if (section->get_n_items() > 0) top->append_section(section);
      section = Gio::Menu::create();
    };
    for (const auto& item : menu.items) {
      if (item.kind == MenuCommands::Kind::divider) {
        flush();
        continue;
      }
      if (item.kind == MenuCommands::Kind::section) {
        flush();
        auto lines = Gio::Menu::create();
        if (item.title == "Recently Visited") {
          visited_ = lines;
          top->append_section(tr(item.title), lines);
        } else {
          closed_ = lines;
          // A section of its own under its header, shown only while there are closed tabs.
          closedSection_ = Glib::wrap(g_menu_item_new_section(tr(item.title).c_str(), G_MENU_MODEL(lines->gobj())));
          historyMenu_ = top;
        }
        continue;
      }
      Glib::RefPtr<Gio::SimpleAction> action;
      if (item.action == "quit") {
        action = Gio::SimpleAction::create("quit");
        action->signal_activate().connect([this](const Glib::VariantBase&) { quitNow(); });
      } else if (item.kind == MenuCommands::Kind::toggle) {
        action = Gio::SimpleAction::create_bool(item.action, false);
        action->signal_activate().connect([this, c = item.command](const Glib::VariantBase&) { dispatch(c); });
      } else {
        action = Gio::SimpleAction::create(item.action);
        action->signal_activate().connect([this, c = item.command](const Glib::VariantBase&) { dispatch(c); });
      }
      add_action(action);
      actions_[item.action] = action;
      names_[item.command] = item.action;
      auto entry = Gio::MenuItem::create(tr(item.title), "app." + item.action);
      // Items whose action is taken away (the pin items without a current tab) disappear.
      entry->set_attribute_value("hidden-when", Glib::Variant<Glib::ustring>::create("action-missing"));
      if (!item.accel.empty()) {
        entry->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create(item.accel));
        set_accels_for_action("app." + item.action, {item.accel});
      }
      if (item.command == Command::toggleFold) {
        viewMenu_ = section;
        foldIndex_ = section->get_n_items();
      }
      if (item.command == Command::glyphLetters) {
        // "Tabs Wear" is a submenu of its two options.
        auto wear = Gio::Menu::create();
        wear->append_item(entry);
        section->append_submenu(tr("Tabs Wear"), wear);
        continue;
      }
      if (item.command == Command::glyphIcons) {
        auto wear = std::dynamic_pointer_cast<Gio::Menu>(
            section->get_item_link(section->get_n_items() - 1, Gio::MenuModel::Link::SUBMENU));
        if (wear) wear->append_item(entry);
        continue;
      }
      section->append_item(entry);
    }
    flush();
    if (menu.title == "Bookmarks") bookmarksMenu_ = top;
    bar->append_submenu(tr(menu.title), top);
  }
  // Bookmark items: the address is the target, so a stale menu can only open what it shows.
  auto openMarked = Gio::SimpleAction::create("open-bookmark", Glib::VARIANT_TYPE_STRING);
  openMarked->signal_activate().connect([this](const Glib::VariantBase& v) {
    if (openBookmark) openBookmark(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(v).get());
  });
  add_action(openMarked);
  auto empty = Gio::SimpleAction::create("bookmark-empty");
  empty->set_enabled(false);
  add_action(empty);
  bookmarkItems_ = Gio::Menu::create();
  bookmarkSection_ = Glib::wrap(g_menu_item_new_section(nullptr, G_MENU_MODEL(bookmarkItems_->gobj())));
  bookmarkSection_->set_attribute_value(BookmarkMenuModel::menuMark, Glib::Variant<bool>::create(true));
  // History lines: one parametrised action each.
  auto visit = Gio::SimpleAction::create("open-visited", Glib::VARIANT_TYPE_INT32);
  visit->signal_activate().connect([this](const Glib::VariantBase& v) {
    dispatch(Command::openVisited, Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(v).get());
  });
  add_action(visit);
  auto reopen = Gio::SimpleAction::create("reopen-closed", Glib::VARIANT_TYPE_INT32);
  reopen->signal_activate().connect([this](const Glib::VariantBase& v) {
    dispatch(Command::reopenClosed, Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(v).get());
  });
  add_action(reopen);
  set_menubar(bar);
}

void TolvaApp::refreshMenus() {
  MenuState s = menuState ? menuState() : MenuState{};
  for (const auto& menu : MenuCommands::menus())
    for (const auto& item : menu.items) {
      auto found = actions_.find(item.action);
      if (found == actions_.end()) continue;
      auto& action = found->second;
      bool present = MenuCommands::present(item.command, s);
      bool added = static_cast<bool>(lookup_action(item.action));
      if (present && !added) add_action(action);
      if (!present && added) remove_action(item.action);
      action->set_enabled(MenuCommands::enabled(item.command, s));
      if (item.kind == MenuCommands::Kind::toggle)
        action->set_state(Glib::Variant<bool>::create(MenuCommands::checked(item.command, s)));
    }
  std::string foldTitle = MenuCommands::foldTitle(s);
  if (viewMenu_ && foldIndex_ >= 0 && foldTitle != foldLabelShown_) {
    foldLabelShown_ = foldTitle;
    auto entry = Gio::MenuItem::create(tr(foldTitle), "app.fold");
    entry->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create("<Control>s"));
    viewMenu_->remove(foldIndex_);
    viewMenu_->insert_item(foldIndex_, entry);
  }
}

namespace {

void appendBookmarkItems(const Glib::RefPtr<Gio::Menu>& menu, const std::vector<BookmarkMenuModel::Item>& items) {
  using Kind = BookmarkMenuModel::Item::Kind;
  for (const auto& item : items) {
    Glib::RefPtr<Gio::MenuItem> entry;
    switch (item.kind) {
      case Kind::separator: continue;  // the section's own line stands for it
      case Kind::link:
        entry = Gio::MenuItem::create(item.title, "");
        entry->set_action_and_target("app.open-bookmark", Glib::Variant<Glib::ustring>::create(item.url));
        break;
      case Kind::folder: {
        auto inside = Gio::Menu::create();
        appendBookmarkItems(inside, item.children);
        entry = Gio::MenuItem::create(item.title, Glib::RefPtr<Gio::MenuModel>(inside));
        break;
      }
      case Kind::empty: entry = Gio::MenuItem::create(tr(item.title), "app.bookmark-empty"); break;
    }
    entry->set_attribute_value(BookmarkMenuModel::menuMark, Glib::Variant<bool>::create(true));
    menu->append_item(entry);
  }
}

}  // namespace

void TolvaApp::setBookmarkItems(const std::vector<BookmarkMenuModel::Item>& items) {
  if (!bookmarksMenu_ || !bookmarkItems_) return;
  bookmarkItems_->remove_all();
  appendBookmarkItems(bookmarkItems_, items);
  // The section (and its line above) is there only while the tree has something to show.
  bool show = bookmarkItems_->get_n_items() > 0;
  if (show && !bookmarksShown_) bookmarksMenu_->append_item(bookmarkSection_);
  if (!show && bookmarksShown_) bookmarksMenu_->remove(bookmarksMenu_->get_n_items() - 1);
  bookmarksShown_ = show;
}

void TolvaApp::setHistoryLines(const std::vector<MenuCommands::PageLine>& visited,
                               const std::vector<MenuCommands::PageLine>& closed) {
  // Told on every change of the current page; the menu bar rebuilds its menus on each change of them, so
  // they are rebuilt only when a line or one of its icons changed.
  std::vector<Glib::RefPtr<Gdk::Texture>> icons;
  std::vector<bool> iconsShown;
  for (const auto* lines : {&visited, &closed})
    for (const auto& line : *lines) {
      auto key = MenuCommands::iconKey(line.url);
      icons.push_back(key && lineIcon ? lineIcon(*key) : nullptr);
      iconsShown.push_back(static_cast<bool>(icons.back()));
    }
  if (linesSet_ && visited == visitedLines_ && closed == closedLines_ && iconsShown == iconsShown_) return;
  linesSet_ = true;
  visitedLines_ = visited;
  closedLines_ = closed;
  iconsShown_ = iconsShown;
  std::size_t next = 0;
  iconLines_.clear();
  ++lineRound_;
  auto fill = [&](const Glib::RefPtr<Gio::Menu>& menu, const std::vector<MenuCommands::PageLine>& lines,
                  const char* action) {
    menu->remove_all();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      auto entry = Gio::MenuItem::create(lines[i].title, "");
      auto target = Glib::Variant<int>::create(static_cast<int>(i));
      entry->set_action_and_target(action, target);
      if (const auto& icon = icons[next + i]) {
        // A line with an icon is a custom row; the round in its name keeps it from a slot of an earlier set.
        std::string slot = "history-line-" + std::to_string(lineRound_) + "-" + std::to_string(next + i);
        entry->set_attribute_value("custom", Glib::Variant<Glib::ustring>::create(slot));
        iconLines_.push_back({slot, lines[i].title, icon, action, target});
      }
      menu->append_item(entry);
    }
    next += lines.size();
  };
  if (visited_) fill(visited_, visited, "app.open-visited");
  else next += visited.size();
  if (closed_ && historyMenu_) {
    fill(closed_, closed, "app.reopen-closed");
    bool show = !closed.empty();
    if (show && !closedShown_) historyMenu_->insert_item(1, closedSection_);
    if (!show && closedShown_) historyMenu_->remove(1);
    closedShown_ = show;
  }
  placeLineIcons();
}

void TolvaApp::placeLineIcons() {
  // The bar makes the custom slots as the menu changes; each line is put in its slot once.
  Gtk::PopoverMenuBar* bar = window_ ? window_->menuBar() : nullptr;
  if (!bar) return;
  for (auto& line : iconLines_) {
    if (line.placed) continue;
    auto* row = new MenuLine(line.title, line.icon, line.action, line.target);
    if (bar->add_child(*row, line.slot)) {
      Gtk::manage(row);
      line.placed = true;
    } else {
      delete row;
    }
  }
}

}  // namespace tolva
