#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include "browser/settings/ExtensionsPageModel.h"

namespace tolva {

class Preferences;
class Switch;

// The settings panel's extensions page: adding from the store by link or id, private tabs, the list of
// installed extensions (a row's actions show while the pointer is over it) and loading a folder, with why
// the last folder was refused until that is dismissed. It shows
// what its model reads from the manager and redraws after the manager changes, never inside the click
// that changed it.
class ExtensionsPage : public Gtk::Box {
 public:
  ExtensionsPage(std::unique_ptr<ExtensionsPageModel> model, Preferences& prefs);
  ~ExtensionsPage() override;

 private:
  struct RowView {
    std::string id;
    Gtk::Box* box = nullptr;
    Gtk::Label* status = nullptr;
    Gtk::Box* actions = nullptr;
    Switch* toggle = nullptr;
    ExtensionsPageModel::Row shown;
  };
  Gtk::Widget* storeCard();
  Gtk::Widget* privateCard();
  Gtk::Widget* unpackedCard();
  void showList();
  void showRefusal();
  Gtk::Widget* makeRow(const ExtensionsPageModel::Row& row, RowView& view);
  void fillActions(RowView& view);
  void showAddButton();
  void submit();
  void later();

  std::unique_ptr<ExtensionsPageModel> model_;
  Preferences& prefs_;
  Gtk::Box list_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Entry link_;
  Gtk::Box addPlace_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::Box refusalPlace_{Gtk::Orientation::VERTICAL, 0};
  std::optional<ExtensionsPageModel::Refusal> refusalShown_;
  Switch* privateSwitch_ = nullptr;
  std::vector<RowView> rows_;
  bool busyShown_ = false;
  sigc::connection changed_;
  sigc::connection pending_;
  sigc::connection privateWatch_;
  sigc::connection refusalRelayout_;
};

}  // namespace tolva
