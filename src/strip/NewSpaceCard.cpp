/*
 * Builds the form for a new space in one of two layouts from the same member widgets, and turns
 * its input into a space. The controls write to icon_ and shared_, while the name stays in its
 * entry until create() reads all three and hands them to the static create(). Cancel and Escape
 * both go to cancel(), which works through the browser's swipe gesture and leaves the form's own
 * state alone.
 */
#include "strip/NewSpaceCard.h"

#include <algorithm>

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/grid.h>

#include "browser/Browser.h"
#include "browser/gestures/BrowserSwipe.h"
#include "core/InterfaceLanguage.h"
#include "core/Space.h"
#include "core/Trimmed.h"
#include "strip/Symbols.h"

namespace tolva {

// The name is stored trimmed: "  Work " becomes "Work", while a name of spaces alone makes nothing
// and returns false.
bool NewSpaceCard::create(Browser& browser, const std::string& name, const std::string& icon, bool shared) {
  std::string clean = trimmed(name);
  if (clean.empty()) return false;
  browser.spaces.add(clean, icon, shared);
  return true;
}

void NewSpaceCard::cancel(Browser& browser) {
  const auto& spaces = browser.spacesModel;
  // A negative position, as for a space that isn't in the list, is raised to 0. With three spaces
  // and the second one current, the gesture gets commit(1, 3).
  int i = std::max(spaces.positionOf(spaces.spaceID()), 0);
  browser.swipe().gesture().commit(i, static_cast<int>(spaces.spaces().size()));
}

std::string NewSpaceCard::help(bool shared) {
  return shared ? tr("Signed in wherever your other spaces are.") : tr("Its own cookies and sign-ins, starting from none.");
}

NewSpaceCard::NewSpaceCard(Browser& browser, bool inline_)
    : Gtk::Box(inline_ ? Gtk::Orientation::HORIZONTAL : Gtk::Orientation::VERTICAL, inline_ ? 8 : 12),
      browser_(browser),
      inline_(inline_),
      icon_(browser.spacesModel.nextSpaceIcon()) {
  set_valign(Gtk::Align::CENTER);
  if (!inline_) set_margin(16);
  iconButton_.add_css_class("tolva-door");
  iconButton_.set_has_frame(false);
  iconButton_.set_size_request(inline_ ? 28 : 44, inline_ ? 26 : 40);
  iconImage_.set_pixel_size(inline_ ? 13 : 20);
  iconButton_.set_child(iconImage_);
  iconButton_.set_tooltip_text(inline_ ? tr("New space — choose its icon") : tr("Choose an icon"));
  iconButton_.set_halign(Gtk::Align::CENTER);
  iconButton_.set_valign(Gtk::Align::CENTER);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(4);
  grid->set_column_spacing(4);
  grid->set_margin(10);
  for (std::size_t i = 0; i < Space::icons.size(); ++i) {
    auto* cell = Gtk::make_managed<Gtk::Button>();
    cell->add_css_class("tolva-pick");
    cell->set_icon_name(Symbols::iconName(Space::icons[i]));
    cell->set_tooltip_text(tr(Space::iconLabels[i]));
    // The handler keeps its own copy of the name, as it runs long after this loop has ended.
    std::string symbol = Space::icons[i];
    cell->signal_clicked().connect([this, symbol] { pickIcon(symbol); });
    // Six icons to a row: index 8 lands in column 2 of row 1.
    grid->attach(*cell, static_cast<int>(i % 6), static_cast<int>(i / 6));
  }
  picker_.set_child(*grid);
  // A popover attached with set_parent() isn't one of the button's managed children, so it has to
  // be unparented by hand: in the handler below when the button is destroyed first, or in the
  // destructor when the card is.
  picker_.set_parent(iconButton_);
  pickerRelease_ = iconButton_.signal_destroy().connect(sigc::track_obj([this] {
    if (picker_.get_parent()) picker_.unparent();
  }, *this));
  picker_.set_position(Gtk::PositionType::BOTTOM);
  iconButton_.signal_clicked().connect([this] { picker_.popup(); });


  name_.add_css_class("tolva-field");
  name_.set_placeholder_text(inline_ ? tr("New space") : tr("Name"));
  name_.set_size_request(inline_ ? 170 : -1, inline_ ? 26 : 30);
  name_.signal_activate().connect([this] { create(); });

  signedIn_.set_label(tr("Signed in"));
  signedOut_.set_label(tr("Signed out"));
  signedIn_.add_css_class("tolva-choice");
  signedOut_.add_css_class("tolva-choice");
  // Grouping makes the two exclusive, so switching one on switches the other off.
  signedOut_.set_group(signedIn_);
  signedIn_.set_active(true);
  // The one place that changes shared_, keeping the sentence in the label and in both tooltips in
  // step with it. The inline layout never adds the label, so there the tooltips alone carry the
  // sentence.
  auto choose = [this](bool shared) {
    shared_ = shared;
    help_.set_text(help(shared));
    signedIn_.set_tooltip_text(help(shared));
    signedOut_.set_tooltip_text(help(shared));
  };
  // One switch toggles both buttons, so each handler acts only if its own button became active.
  // Choosing "Signed out" runs choose(false) once; the handler of the button going off does
  // nothing.
  signedIn_.signal_toggled().connect([this, choose] {
    if (signedIn_.get_active()) choose(true);
  });
  signedOut_.signal_toggled().connect([this, choose] {
    if (signedOut_.get_active()) choose(false);
  });
  auto* choice = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  choice->append(signedIn_);
  choice->append(signedOut_);
  // The first button was made active before its handler was connected, so the starting texts are
  // set here.
  choose(true);

  cancel_.set_label(tr("Cancel"));
  create_.set_label(tr("Create"));
  cancel_.add_css_class("tolva-space-button");
  create_.add_css_class("tolva-space-button");
  create_.add_css_class("filled");
  cancel_.signal_clicked().connect([this] { cancel(browser_); });
  create_.signal_clicked().connect([this] { create(); });
  auto keys = Gtk::EventControllerKey::create();
  // Returning true ends the handling of Escape here; other keys pass on untouched.
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_Escape) return false;
        cancel(browser_);
        return true;
      },
      false);
  add_controller(keys);

  append(iconButton_);
  if (inline_) {
    append(name_);
    choice->set_valign(Gtk::Align::CENTER);
    append(*choice);
    // In the strip's row they keep their own height instead of stretching to the row's.
    name_.set_valign(Gtk::Align::CENTER);
    cancel_.set_valign(Gtk::Align::CENTER);
    create_.set_valign(Gtk::Align::CENTER);
    append(cancel_);
    append(create_);
  } else {
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto* title = Gtk::make_managed<Gtk::Label>(tr("New space"));
    auto* sub = Gtk::make_managed<Gtk::Label>(tr("Its own tabs."));
    sub->add_css_class("dim-label");
    heading->append(*title);
    heading->append(*sub);
    append(*heading);
    append(name_);
    auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    choice->set_halign(Gtk::Align::CENTER);
    block->append(*choice);
    help_.set_wrap(true);
    // Its sentence wraps at the width the card is given and never asks for more: the card stands in the
    // sidebar's own width.
    help_.set_max_width_chars(1);
    help_.set_justify(Gtk::Justification::CENTER);
    help_.add_css_class("dim-label");
    block->append(help_);
    append(*block);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::CENTER);
    buttons->append(cancel_);
    buttons->append(create_);
    append(*buttons);
  }
  // Puts the suggested icon on the button through the same path as a pick; closing a picker that
  // isn't open does no harm.
  pickIcon(icon_);
  // Each time the card is mapped, focus is taken once the loop is idle, after the mapping is done.
  // track_obj drops the call if the card is deleted before then.
  signal_map().connect([this] {
    Glib::signal_idle().connect_once(sigc::track_obj([this] { name_.grab_focus(); }, *this));
  });
}

NewSpaceCard::~NewSpaceCard() {
  // Members are destroyed in reverse order of declaration, picker_ before iconButton_, so the
  // button's destroy handler must not run after this point.
  pickerRelease_.disconnect();
  if (picker_.get_parent()) picker_.unparent();
}

void NewSpaceCard::pickIcon(const std::string& icon) {
  icon_ = icon;
  iconImage_.set_from_icon_name(Symbols::iconName(icon));
  picker_.popdown();
  name_.grab_focus();
}

void NewSpaceCard::create() {
  // An empty name leaves the form as it is and puts the cursor back in the entry.
  if (!create(browser_, name_.get_text(), icon_, shared_)) name_.grab_focus();
}

}  // namespace tolva
