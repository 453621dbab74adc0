/*
 * Builds the space menu as plain entries, turns them into a GTK menu with one action per row, and
 * carries out the chosen row. show() copies the current space, has entries() list the rows and
 * binds each row's key to run(), which changes the spaces directly or opens a dialog through
 * Dialogs. The question dialogs share ask(), whose answer arrives later as a button index and
 * passes through the completion rules before anything changes. The callbacks hold plain pointers
 * to the browser or model, which must outlive the open dialogs.
 */
#include "strip/SpaceMenu.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <giomm/themedicon.h>
#include <glib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/window.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Space.h"
#include "core/Trimmed.h"
#include "strip/Symbols.h"

namespace tolva {

namespace {

// A path ending in a slash has an empty filename, so its parent is asked: "/data/Music/" gives
// "Music", as "/data/Music" does. The root alone gives an empty string.
std::string lastComponent(const std::string& path) {
  auto p = std::filesystem::path(path);
  auto name = p.filename().string();
  if (name.empty()) name = p.parent_path().filename().string();
  return name;
}

}  // namespace

namespace {

SpaceMenu::Entry item(std::string title, std::string key) {
  SpaceMenu::Entry e;
  e.title = std::move(title);
  e.key = std::move(key);
  return e;
}

SpaceMenu::Entry separator() {
  SpaceMenu::Entry e;
  e.kind = SpaceMenu::Entry::Kind::separator;
  return e;
}

}  // namespace

// The rows follow the model at the moment of the call, so the list has to be built again for each
// showing. Separators mark where show() starts a new section.
std::vector<SpaceMenu::Entry> SpaceMenu::entries(const SpacesModel& model) {
  using Kind = Entry::Kind;
  std::vector<Entry> out;
  const auto& spaces = model.spaces();
  for (std::size_t i = 0; i < spaces.size(); ++i) {
    Entry e;
    e.title = spaces[i].name;
    e.key = "switch:" + spaces[i].id;
    if (i < 9) e.accel = "<Super>" + std::to_string(i + 1);  // Super+digit switches spaces; Ctrl+digit picks tabs
    e.checked = spaces[i].id == model.spaceID();
    e.symbol = spaces[i].symbol();
    out.push_back(e);
  }
  out.push_back(separator());
  out.push_back(item(tr("New Space…"), "new"));
  out.push_back(separator());
  const Space& current = model.currentSpace();
  out.push_back(item(tr("Rename \u201C%@\u201D…", {current.name}), "rename"));
  // The empty key is never run: show() makes an action for the children but not for the submenu
  // row itself.
  Entry icons = item(tr("Icon"), "");
  icons.kind = Kind::submenu;
  for (std::size_t i = 0; i < Space::icons.size(); ++i) {
    Entry e = item(tr(Space::iconLabels[i]), std::string("icon:") + Space::icons[i]);
    e.checked = current.symbol() == Space::icons[i];
    e.symbol = Space::icons[i];
    icons.children.push_back(e);
  }
  out.push_back(icons);
  // Rows that would move the space past an end are left out: of three spaces, position 0 gets only
  // right, 1 gets both and 2 only left. A single space, or a negative position, gets neither.
  int at = model.positionOf(current.id);
  if (at >= 0) {
    if (at != 0) out.push_back(item(tr("Move Left"), "left"));
    if (at < static_cast<int>(spaces.size()) - 1) out.push_back(item(tr("Move Right"), "right"));
  }
  if (!current.downloads) {
    out.push_back(item(tr("Downloads Folder…"), "downloads"));
  } else {
    out.push_back(item(tr("Downloads to \u201C%@\u201D…", {lastComponent(*current.downloads)}), "downloads"));
    out.push_back(item(tr("Downloads to the Folder in Settings"), "settings-downloads"));
  }
  // The default space gets no delete row, nor the separator before it.
  if (current.id != Space::defaultID) {
    out.push_back(separator());
    out.push_back(item(tr("Delete \u201C%@\u201D…", {current.name}), "delete"));
  }
  return out;
}

// Acts on the space passed in, not on whichever is current by now. An unknown or empty key does
// nothing, and neither does a dialog key whose callback is unset.
void SpaceMenu::run(Browser& browser, const std::string& key, const Space& current, const Dialogs& dialogs) {
  // rfind() from position 0 tests for the prefix alone; substr(7) then skips the seven characters
  // of "switch:", as substr(5) does for "icon:" below.
  if (key.rfind("switch:", 0) == 0) {
    if (browser.prefs().usesSpaces.get()) browser.spaces.switchTo(key.substr(7));
  } else if (key == "new") {
    browser.spaces.startNew();
  } else if (key == "rename") {
    if (dialogs.rename) dialogs.rename(current);
  } else if (key.rfind("icon:", 0) == 0) {
    browser.spacesModel.setIcon(current.id, key.substr(5));
  } else if (key == "left" || key == "right") {
    // The position is looked up anew, as the order may have changed since the menu was built. From
    // position 2, left asks for 1 and right for 3.
    int at = browser.spacesModel.positionOf(current.id);
    if (at >= 0) browser.spacesModel.move(current.id, at + (key == "left" ? -1 : 1));
  } else if (key == "downloads") {
    if (dialogs.chooseDownloads) {
      SpacesModel* model = &browser.spacesModel;
      // The folder is chosen after run() has returned, so the callback keeps a copy of the id
      // rather than the reference to the space.
      std::string id = current.id;
      dialogs.chooseDownloads([model, id](std::filesystem::path folder) { model->setDownloads(id, folder); });
    }
  } else if (key == "settings-downloads") {
    browser.spacesModel.setDownloads(current.id, std::nullopt);
  } else if (key == "delete") {
    if (dialogs.confirmDelete) dialogs.confirmDelete(current);
  }
}

// Button 0 confirms; 1 (Cancel) and -1 (window closed) do not.
bool SpaceMenu::confirmAlertDone(int response) { return response == 0; }

// A blank text is dropped without a message, and the dialog closes all the same.
void SpaceMenu::textAlertDone(bool confirmed, const std::string& text, const std::function<void(std::string)>& done) {
  auto t = trimmed(text);
  if (confirmed && !t.empty()) done(t);
}

// The box asks to start signed out while the callback wants to know whether sign-ins are shared,
// hence the negation: ticked gives false.
void SpaceMenu::boxAlertDone(bool confirmed, const std::string& text, bool checked,
                             const std::function<void(std::string, bool)>& done) {
  auto t = trimmed(text);
  if (confirmed && !t.empty()) done(t, !checked);
}

// A space that records no choice about sharing counts as having its own sign-ins, so the question
// warns that they will be erased.
std::string SpaceMenu::deleteDetail(const Space& space) {
  if (space.sharesSignIns.value_or(false))
    return tr("Its tabs close. Its sign-ins are shared with your other spaces and stay. History and bookmarks stay.");
  return tr("Its tabs close, and its cookies and sign-ins are erased from this computer. History and bookmarks stay.");
}

namespace {

// The callers below fill this by position, so a field added, removed or moved here means changing
// each of those lists too.
struct Ask {
  std::string message, detail;
  bool field = false;
  std::string placeholder, value;
  std::string checkbox;  // empty: none
  std::vector<std::string> buttons;  // the first confirms
  bool destructive = false;
  // response: index of the button (−1 when the window was closed), the field's text, the checkbox.
  std::function<void(int, std::string, bool)> done;
};

// A small modal question window; the first button confirms and Return in the field presses it.
void ask(Gtk::Window* parent, Ask a) {
  // No one else owns this window: ask() returns while it is still open, and finish deletes it once
  // answered.
  auto* window = new Gtk::Window();
  window->set_modal(true);
  if (parent) window->set_transient_for(*parent);
  window->set_resizable(false);
  window->set_title(a.message);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
  box->set_margin(18);
  auto* title = Gtk::make_managed<Gtk::Label>(a.message);
  title->add_css_class("title-4");
  title->set_xalign(0);
  box->append(*title);
  if (!a.detail.empty()) {
    auto* detail = Gtk::make_managed<Gtk::Label>(a.detail);
    detail->set_wrap(true);
    detail->set_max_width_chars(48);
    detail->set_xalign(0);
    box->append(*detail);
  }
  Gtk::Entry* entry = nullptr;
  if (a.field) {
    entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_placeholder_text(a.placeholder);
    entry->set_text(a.value);
    entry->set_size_request(260, -1);
    box->append(*entry);
  }
  Gtk::CheckButton* check = nullptr;
  if (!a.checkbox.empty()) {
    check = Gtk::make_managed<Gtk::CheckButton>(a.checkbox);
    box->append(*check);
  }
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->set_halign(Gtk::Align::END);
  // Every read of `a` must come before this move. The handlers share one state, so an answer
  // through one of them silences the others.
  auto state = std::make_shared<Ask>(std::move(a));
  // The callback is taken out before it is called, so a second click or a close request during it
  // finds nothing to do. The field and checkbox are read here, while their widgets still exist.
  auto finish = [window, entry, check, state](int response) {
    if (!state->done) return;
    auto done = std::move(state->done);
    state->done = nullptr;
    done(response, entry ? std::string(entry->get_text()) : std::string(), check && check->get_active());
    window->hide();
    // finish runs inside a signal of the window or one of its children, so deletion waits until
    // that emission is over.
    Glib::signal_idle().connect_once([window] { delete window; });
  };
  // Added from last to first, which puts the confirming button at the right end: {Rename, Cancel}
  // shows Cancel, then Rename. Each keeps its index in the list, so Rename still answers 0.
  for (std::size_t i = state->buttons.size(); i-- > 0;) {
    auto* button = Gtk::make_managed<Gtk::Button>(state->buttons[i]);
    if (i == 0) button->add_css_class(state->destructive ? "destructive-action" : "suggested-action");
    button->signal_clicked().connect([finish, i] { finish(static_cast<int>(i)); });
    row->append(*button);
  }
  box->append(*row);
  if (entry) entry->signal_activate().connect([finish] { finish(0); });
  // Returning true stops GTK's own closing, which would destroy the window that finish is about to
  // delete.
  window->signal_close_request().connect([finish] { finish(-1); return true; }, false);
  window->set_child(*box);
  window->present();
  if (entry) entry->grab_focus();
}

}  // namespace

// The id is copied because the answer comes after this call has returned, when the space reference
// may no longer hold.
void SpaceMenu::rename(const Space& space, SpacesModel& spaces, Gtk::Window* parent) {
  SpacesModel* model = &spaces;
  std::string id = space.id;
  ask(parent, Ask{tr("Rename Space"), "", true, space.name, space.name, "", {tr("Rename"), tr("Cancel")}, false,
                  [model, id](int response, std::string text, bool) {
                    textAlertDone(confirmAlertDone(response), text, [model, id](std::string name) { model->rename(id, name); });
                  }});
}

// Goes through the browser's spaces, not the model as renaming does, and again remembers only the
// id.
void SpaceMenu::confirmDelete(const Space& space, Browser& browser, Gtk::Window* parent) {
  Browser* b = &browser;
  std::string id = space.id;
  ask(parent, Ask{tr("Delete \u201C%@\u201D?", {space.name}), deleteDetail(space), false, "", "", "",
                  {tr("Delete"), tr("Cancel")}, true, [b, id](int response, std::string, bool) {
                    if (confirmAlertDone(response)) b->spaces.remove(id);
                  }});
}

// With the box left unticked the new space shares sign-ins; ticked, `shares` arrives as false.
void SpaceMenu::newSpaceDialog(Browser& browser, Gtk::Window* parent) {
  Browser* b = &browser;
  ask(parent, Ask{tr("New Space"), tr("Its own tabs. Signed in where your other spaces are, unless it starts afresh."),
                  true, tr("Work"), "", tr("Start signed out, with its own cookies"), {tr("Create"), tr("Cancel")}, false,
                  [b](int response, std::string text, bool checked) {
                    boxAlertDone(confirmAlertDone(response), text, checked, [b](std::string name, bool shares) {
                      b->spaces.add(name, std::nullopt, shares);
                    });
                  }});
}

void SpaceMenu::chooseDownloads(Gtk::Window* parent, std::function<void(std::filesystem::path)> chosen) {
  if (!parent) return;  // shown only over the main window
  auto chooser = Gtk::FileChooserNative::create(tr("Use for This Space"), *parent,
                                                Gtk::FileChooser::Action::SELECT_FOLDER, tr("Use for This Space"),
                                                tr("Cancel"));
  chooser->set_modal(true);
  chooser->signal_response().connect([chooser, chosen](int response) {
    if (response == Gtk::ResponseType::ACCEPT) {
      // A file without a local path gives an empty one and is ignored, as is a cancelled chooser.
      if (auto file = chooser->get_file(); file && !file->get_path().empty()) chosen(file->get_path());
    }
    chooser->hide();
  });
  chooser->show();
}

void SpaceMenu::show(Gtk::PopoverMenu& popover, Gtk::Widget& at, double x, double y, Browser& browser) {
  auto group = Gio::SimpleActionGroup::create();
  // A copy, so the actions keep to the space that was current when the menu opened.
  Space current = browser.spacesModel.currentSpace();
  Browser* b = &browser;
  auto* root = at.get_root();
  Gtk::Window* parent = root ? dynamic_cast<Gtk::Window*>(root) : nullptr;
  Dialogs dialogs{[b, parent](const Space& s) { rename(s, b->spacesModel, parent); },
                  [b, parent](const Space& s) { confirmDelete(s, *b, parent); },
                  [parent](std::function<void(std::filesystem::path)> done) { chooseDownloads(parent, std::move(done)); }};
  // Shared by the recursive calls, so action names stay unique across submenus. With two spaces,
  // their rows are e0 and e1, the new-space row e2, renaming e3, and the icons start at e4.
  int counter = 0;
  // A separator closes the running section and opens the next; the last section is added after the
  // loop. GTK draws the dividing lines between sections.
  std::function<Glib::RefPtr<Gio::Menu>(const std::vector<Entry>&)> build = [&](const std::vector<Entry>& list) {
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (const auto& e : list) {
      if (e.kind == Entry::Kind::separator) {
        menu->append_section(section);
        section = Gio::Menu::create();
        continue;
      }
      if (e.kind == Entry::Kind::submenu) {
        section->append_submenu(e.title, build(e.children));
        continue;
      }
      // Keys cannot serve as action names, which allow no colon, so each row gets a made-up name
      // and its action remembers the key.
      std::string name = "e" + std::to_string(counter++);
      auto item = Gio::MenuItem::create(e.title, "space." + name);
      if (!e.accel.empty()) item->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create(e.accel));
      if (!e.symbol.empty()) item->set_icon(Gio::ThemedIcon::create(Symbols::iconName(e.symbol)));
      section->append_item(item);
      std::string key = e.key;
      if (e.checked) {
        // A stateful action draws the check mark.
        group->add_action_bool(name, [b, key, current, dialogs] { SpaceMenu::run(*b, key, current, dialogs); }, true);
      } else {
        group->add_action(name, [b, key, current, dialogs] { SpaceMenu::run(*b, key, current, dialogs); });
      }
    }
    menu->append_section(section);
    return menu;
  };
  auto menu = build(entries(browser.spacesModel));
  // The prefix must match the "space." in the rows' action names. Inserting under the same prefix
  // replaces the group from the previous showing, and the popover finds it through its parent.
  at.insert_action_group("space", group);
  popover.set_menu_model(menu);
  popover.set_has_arrow(false);
  // The point is read in the coordinates of the popover's parent, so the popover has to be
  // attached to `at`.
  popover.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
  popover.popup();
}

}  // namespace tolva
