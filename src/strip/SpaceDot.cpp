/*
 * Shows the current space's symbol in a button and slides in a new one when the space, its icon or
 * the new-space card changes. The model's change signals lead to refresh(), which renews the
 * tooltip and swaps the image only if shownKey() differs from the last key. A click passes the
 * last press position to SpaceMenu.
 */
#include "strip/SpaceDot.h"

#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "strip/SpaceMenu.h"
#include "strip/Symbols.h"

namespace tolva {

// Holds the symbol as well as the id, so a new icon for the same space also changes the key; a new
// name does not.
std::string SpaceDot::shownKey(const SpacesModel& spaces) {
  if (spaces.makingSpace()) return "new";
  return spaces.spaceID() + "-" + spaces.currentSpace().symbol();
}

std::string SpaceDot::liveSymbol(const SpacesModel& spaces) {
  return spaces.makingSpace() ? "plus" : spaces.currentSpace().symbol();
}

std::string SpaceDot::tooltip(const SpacesModel& spaces, const Preferences& prefs) {
  return tr("%@ — Super+1–Super+9, or two fingers %@ over the tabs, to switch",
            {spaces.currentSpace().name, prefs.sidebar.get() ? tr("sideways") : tr("up or down")});
}

// A step of 0 counts as backwards: leading in the sidebar, top in the strip.
SpaceDot::Edge SpaceDot::pushFrom(bool sidebar, int step) {
  if (sidebar) return step > 0 ? Edge::trailing : Edge::leading;
  return step > 0 ? Edge::bottom : Edge::top;
}

SpaceDot::SpaceDot(Browser& browser) : browser_(browser) {
  add_css_class("tolva-dot");
  set_has_frame(false);
  set_size_request(26, 26);
  set_valign(Gtk::Align::CENTER);
  symbols_.set_size_request(26, 26);
  symbols_.set_overflow(Gtk::Overflow::HIDDEN);
  symbols_.set_transition_duration(220);
  set_child(symbols_);
  menu_.set_parent(*this);
  // A popover attached with set_parent() must be detached before its parent is finalized; the
  // parent check lets this and the destructor both try.
  signal_destroy().connect(sigc::track_obj([this] {
    if (menu_.get_parent()) menu_.unparent();
  }, *this));
  // The capture phase records the point before the button's own handling emits clicked. A click
  // from the keyboard reuses the last point, at first 13, 13, the middle of the 26-pixel dot.
  auto where = Gtk::GestureClick::create();
  where->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  where->signal_pressed().connect([this](int, double x, double y) {
    x_ = x;
    y_ = y;
  });
  add_controller(where);
  signal_clicked().connect([this] { SpaceMenu::show(menu_, *this, x_, y_, browser_); });
  auto& spaces = browser.spacesModel;
  watch_.push_back(spaces.spaceID.changed.connect([this](const auto&) { refresh(); }));
  watch_.push_back(spaces.spaces.changed.connect([this](const auto&) { refresh(); }));
  watch_.push_back(spaces.makingSpace.changed.connect([this](const auto&) { refresh(); }));
  refresh();
}

SpaceDot::~SpaceDot() {
  for (auto& c : watch_) c.disconnect();
  if (menu_.get_parent()) menu_.unparent();
}

void SpaceDot::refresh() {
  // No tooltip over the new-space card: it would hide the card's own fields.
  if (browser_.spacesModel.makingSpace()) set_has_tooltip(false);
  else set_tooltip_text(tooltip(browser_.spacesModel, browser_.prefs()));
  trigger_tooltip_query();
  const std::string key = shownKey(browser_.spacesModel);
  if (key == shown_) return;
  const bool first = shown_.empty();
  shown_ = key;
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(Symbols::iconName(liveSymbol(browser_.spacesModel)));
  image->set_pixel_size(14);
  // Read before add(), since a stack shows its first child by itself and that image would then
  // count as its own predecessor.
  Gtk::Widget* old = symbols_.get_visible_child();
  // Old symbols linger while they slide out, so a counter keeps the child names apart.
  const std::string name = "s" + std::to_string(++pushes_);
  symbols_.add(*image, name);
  using T = Gtk::StackTransitionType;
  T push = T::NONE;
  if (!first) {
    switch (pushFrom(browser_.prefs().sidebar.get(), browser_.spacesModel.spaceStep())) {
      case Edge::trailing: push = T::SLIDE_LEFT; break;
      case Edge::leading: push = T::SLIDE_RIGHT; break;
      case Edge::bottom: push = T::SLIDE_UP; break;
      case Edge::top: push = T::SLIDE_DOWN; break;
    }
  }
  symbols_.set_visible_child(name, push);
  // The old symbol goes once it has slid out; a quicker change finds it gone already.
  if (old) {
    // Runs after 220 + 60 = 280 ms; the pointer is only compared until it is found among the
    // children.
    Glib::signal_timeout().connect_once(sigc::track_obj([this, old] {
      for (auto* c = symbols_.get_first_child(); c; c = c->get_next_sibling())
        if (c == old && old != symbols_.get_visible_child()) {
          symbols_.remove(*old);
          return;
        }
    }, *this), symbols_.get_transition_duration() + 60);
  }
}

}  // namespace tolva
