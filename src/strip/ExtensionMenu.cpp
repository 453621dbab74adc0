/*
 * Builds the extensions menu from a list of rows above a fixed foot. The constructor makes the
 * foot once, while sync() throws the rows away and builds them again from the toolbar's buttons.
 * Clicks go to the toolbar model, and its changed signal leads back to a later sync(), so rows are
 * not updated in place. Callbacks hold the model by pointer, so it must outlive the menu and the
 * delayed calls it starts.
 */
#include "strip/ExtensionMenu.h"

#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "browser/extension_models/ExtensionToolbar.h"
#include "core/InterfaceLanguage.h"
#include "core/Soon.h"
#include "strip/ExtensionActionsPopover.h"
#include "strip/ExtensionIcon.h"
#include "strip/Symbols.h"

namespace tolva {

namespace {

constexpr int menuWidth = 280;
// The list grows with its rows up to this height, then scrolls.
constexpr int tallestList = 360;
constexpr unsigned pressDelayMs = 150;  // the row's press comes once the menu is down

// The button is managed, so the row it is appended to owns it.
Gtk::Button* tool(const std::string& symbol, const std::string& help, bool on, std::function<void()> act) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->add_css_class("tolva-extension-tool");
  if (on) button->add_css_class("on");
  button->set_has_frame(false);
  button->set_size_request(22, 22);
  button->set_valign(Gtk::Align::CENTER);
  button->set_icon_name(Symbols::iconName(symbol));
  button->set_tooltip_text(help);
  button->signal_clicked().connect(std::move(act));
  return button;
}

// A row that takes a single tap over its whole rectangle and is filled while hovered.
void tappable(Gtk::Box& row, std::function<void()> act) {
  auto tap = Gtk::GestureClick::create();
  tap->set_button(1);
  // The second release of a double click arrives with a count of 2 and is ignored, so the action
  // runs once.
  tap->signal_released().connect([act = std::move(act)](int presses, double, double) {
    if (presses == 1) act();
  });
  row.add_controller(tap);
  auto hover = Gtk::EventControllerMotion::create();
  // A plain pointer is enough, because the controllers that use it belong to the row and go with
  // it.
  Gtk::Box* self = &row;
  hover->signal_enter().connect([self](double, double) { self->add_css_class("hovered"); });
  hover->signal_leave().connect([self] { self->remove_css_class("hovered"); });
  row.add_controller(hover);
}

}  // namespace

ExtensionMenu::ExtensionMenu(ExtensionToolbar& toolbar, std::function<void()> chooseFolder)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), toolbar_(toolbar) {
  add_css_class("tolva-extension-menu");
  add_css_class("tolva-base");
  set_size_request(menuWidth, -1);
  // Added empty and ahead of the separator, so later rebuilds fill it in place without disturbing
  // the foot.
  append(rows_);
  append(*Gtk::make_managed<Gtk::Separator>());
  auto* foot = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
  foot->set_margin(6);
  ExtensionToolbar* model = &toolbar;
  struct Foot {
    const char* symbol;
    std::string title;
    std::function<void()> act;
  } feet[] = {
      {"storefront", tr("Chrome Web Store…"), [model] { model->openStore(); }},
      {"folder", tr("Load Unpacked…"),
       [model, chooseFolder] {
         // The menu is told to close first and the chooser follows in a later turn; an empty
         // chooser does nothing.
         model->menuOpen.set(false);
         Soon::run([chooseFolder] {
           if (chooseFolder) chooseFolder();
         });
       }},
      {"gearshape", tr("Manage Extensions…"), [model] { model->manage(); }},
  };
  for (auto& entry : feet) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->add_css_class("tolva-extension-foot");
    row->set_name(entry.symbol);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(Symbols::iconName(entry.symbol));
    symbol->set_size_request(14, -1);
    symbol->add_css_class("quiet");
    row->append(*symbol);
    auto* title = Gtk::make_managed<Gtk::Label>(entry.title);
    title->add_css_class("tolva-extension-title");
    title->set_xalign(0);
    title->set_hexpand(true);
    row->append(*title);
    // The action is copied into the row's gesture, since the array ends with the constructor.
    tappable(*row, entry.act);
    foot->append(*row);
  }
  append(*foot);
  // After the change's own turn: a tool of a row may be what changed it.
  watch_.push_back(toolbar_.changed.connect([this] {
    Soon::run(sigc::track_obj([this] { sync(); }, *this));
  }));
  // The signal only tells of later changes, so the first rows are made here.
  sync();
}

ExtensionMenu::~ExtensionMenu() {
  // The toolbar may outlive the menu, and its signal would otherwise still call into it.
  for (auto& c : watch_) c.disconnect();
}

// Removing the old rows also ends their gestures and callbacks, so this must not run from inside a
// row's own handler.
void ExtensionMenu::sync() {
  while (auto* child = rows_.get_first_child()) rows_.remove(*child);
  const auto buttons = toolbar_.buttons();
  if (buttons.empty()) {
    auto* none = Gtk::make_managed<Gtk::Label>(tr("None of your extensions is on"));
    none->add_css_class("quiet");
    none->set_margin(14);
    none->set_xalign(0);
    rows_.append(*none);
    return;
  }
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
  list->set_margin(6);
  // Row callbacks capture the toolbar and copies of the id, not `this`, so they need nothing of
  // the menu. The delayed press relies on that, as it fires after the menu was told to close.
  ExtensionToolbar* model = &toolbar_;
  for (const auto& button : buttons) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    row->add_css_class("tolva-extension-row");
    row->set_name(button.id);
    row->set_size_request(-1, 30);
    row->set_margin_start(0);
    row->set_tooltip_text(button.label);
    auto* icon = Gtk::make_managed<ExtensionIcon>(16);
    icon->show(button);
    icon->set_margin_start(8);
    row->append(*icon);
    auto* name = Gtk::make_managed<Gtk::Label>(button.name);
    name->add_css_class("tolva-extension-title");
    name->set_ellipsize(Pango::EllipsizeMode::END);
    name->set_xalign(0);
    name->set_hexpand(true);
    name->add_css_class(button.enabled ? "strong" : "quiet");
    row->append(*name);
    // The reload tool and an unpinned extension's pin show only while the row is hovered.
    std::vector<Gtk::Widget*> onHover;
    if (button.fromFolder) {
      auto* reload = tool("arrow.clockwise", tr("Reload from its folder"), false, [model, id = button.id] { model->reload(id); });
      reload->set_visible(false);
      onHover.push_back(reload);
      row->append(*reload);
    }
    // The click sets the opposite of the state seen when the row was built; the rebuild after a
    // change brings the new state in.
    auto* pin = tool(button.pinned ? "pin.fill" : "pin", button.pinned ? tr("Unpin") : tr("Pin to toolbar"), button.pinned,
                     [model, id = button.id, pinned = button.pinned] { model->setPinned(id, !pinned); });
    pin->set_margin_end(4);
    // A pinned extension's pin stays out of the hover list, so leaving the row does not hide it.
    if (!button.pinned) {
      pin->set_visible(false);
      onHover.push_back(pin);
    }
    row->append(*pin);
    tappable(*row, [model, id = button.id] {
      // Closing comes before the timer starts, so the press finds the menu already on its way
      // down.
      model->menuOpen.set(false);
      Glib::signal_timeout().connect_once([model, id] { model->press(id); }, pressDelayMs);
    });
    // Separate from the hover controller in tappable(), which only changes the row's style; this
    // one shows and hides the tools.
    auto hover = Gtk::EventControllerMotion::create();
    hover->signal_enter().connect([onHover](double, double) {
      for (auto* w : onHover) w->set_visible(true);
    });
    hover->signal_leave().connect([onHover] {
      for (auto* w : onHover) w->set_visible(false);
    });
    row->add_controller(hover);
    auto menu = Gtk::GestureClick::create();
    menu->set_button(3);
    // The whole button is captured by copy, because the list it comes from ends with sync() while
    // the click comes later.
    menu->signal_pressed().connect([row, model, button](int, double x, double y) {
      ExtensionActionsPopover::open(*row, x, y, *model, button);
    });
    row->add_controller(menu);
    list->append(*row);
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No sideways scrolling, so a long name is shortened with an ellipsis instead of widening the
  // list.
  scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  // At the requested 30 a row, eleven rows take 330 plus 10 of spacing and 12 of margin, 352 in
  // all, and fit; a twelfth makes 383 and the list scrolls.
  scroller->set_max_content_height(tallestList);
  scroller->set_child(*list);
  rows_.append(*scroller);
}

}  // namespace tolva
