#include "strip/SpaceDot.h"

#include <gtkmm/gestureclick.h>

#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "strip/SpaceMenu.h"
#include "strip/Symbols.h"

namespace tolva {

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

SpaceDot::SpaceDot(Browser& browser) : browser_(browser) {
  add_css_class("tolva-dot");
  set_has_frame(false);
  set_size_request(26, 26);
  set_valign(Gtk::Align::CENTER);
  image_.set_pixel_size(14);
  set_child(image_);
  menu_.set_parent(*this);
  signal_destroy().connect(sigc::track_obj([this] {
    if (menu_.get_parent()) menu_.unparent();
  }, *this));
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
  image_.set_from_icon_name(Symbols::iconName(liveSymbol(browser_.spacesModel)));
  set_tooltip_text(tooltip(browser_.spacesModel, browser_.prefs()));
}

}  // namespace tolva
