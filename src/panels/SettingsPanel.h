#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include "browser/settings/SettingsFacts.h"
#include "browser/settings/SettingsPanelModel.h"
#include "browser/settings/SettingsRow.h"

namespace Gtk {
class Label;
class MenuButton;
class Entry;
}  // namespace Gtk

namespace tolva {

class Chip;
class Preferences;
class Segmented;
class SettingLine;
class Switch;

// The settings panel: the title, a chip per page, and the chosen page's cards of rows below. Each page's
// rows come from its page model; a control writes its setting at once, and a change from anywhere
// updates the rows in place (a switch slides rather than being rebuilt).
class SettingsPanel : public Gtk::Box {
 public:
  struct Services {
    std::function<SettingsFacts()> facts;
    // A button's action by its key ("makeDefault", "chooseFolder", "clearHistory", …).
    std::function<void(const std::string& action)> act;
    // A switch that is no plain setting ("shield.pause", "sponsor.<id>").
    std::function<void(const std::string& key, bool on)> flip;
    std::function<void()> close;
    // The extensions page's own content; without it the page holds a line saying where extensions are.
    std::function<Gtk::Widget*()> extensionsPage;
  };

  SettingsPanel(Preferences& prefs, std::unique_ptr<SettingsPanelModel> model, Services services);
  ~SettingsPanel() override;

  SettingsPanelModel& model() { return *model_; }
  // Looks again at the settings and the facts and brings the rows up to date.
  void refresh();

 private:
  struct Shown {
    SettingsRow row;
    SettingLine* line = nullptr;
    Switch* toggle = nullptr;
    Segmented* choice = nullptr;
    Gtk::MenuButton* menu = nullptr;
    Gtk::Label* keys = nullptr;
    Gtk::Entry* field = nullptr;
  };
  std::vector<SettingsCard> cardsNow();
  void rebuild();
  void buildChips();
  Gtk::Widget* makeRow(const SettingsRow& row, Shown& shown);
  Gtk::Widget* makeMenu(const SettingsRow& row, Shown& shown);
  bool sameShape(const std::vector<SettingsCard>& cards) const;
  void update(const std::vector<SettingsCard>& cards);
  void flipped(const std::string& key, bool on);
  void chose(const std::string& key, int index);
  void later();

  Preferences& prefs_;
  std::unique_ptr<SettingsPanelModel> model_;
  Services services_;
  Gtk::Label* title_ = nullptr;
  static constexpr int chipGap = 6;
  static constexpr int chipRoom = 720 - 2 * 22;  // the panel's width inside its margins
  Gtk::Box chips_{Gtk::Orientation::VERTICAL, chipGap};  // rows of page chips
  std::vector<Chip*> chipList_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box page_{Gtk::Orientation::VERTICAL, 18};
  std::vector<std::vector<Shown>> shown_;
  sigc::connection prefsWatch_;
  sigc::connection pending_;
};

}  // namespace tolva
