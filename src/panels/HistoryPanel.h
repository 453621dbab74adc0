#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>

#include "places/HistoryList.h"

namespace tolva {

class Favicons;

// The history panel: a search field, the entries grouped by day, the count and the clear-data choices.
// Thin over HistoryList; what a click does is the browser's, handed in as actions.
class HistoryPanel : public Gtk::Box {
 public:
  struct Actions {
    std::function<void(const std::string& url)> go;  // load in the current tab (the panel closes first)
    std::function<void()> close;
    std::function<void()> clearHistory;
    std::function<void()> signOut;
    std::function<void()> clearCache;
  };

  HistoryPanel(History& history, Favicons& icons, Actions actions, const std::string& searchText = "");

  HistoryList& list() { return list_; }
  // The search text changed (the browser keeps it for the next opening).
  sigc::signal<void(const std::string&)> searchChanged;

 private:
  void rebuild();
  void rebuildFoot();
  Gtk::Widget* makeRow(const HistoryDays::Line& line);

  HistoryList list_;
  Favicons& icons_;
  Actions actions_;
  Gtk::SearchEntry searchText_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box rows_{Gtk::Orientation::VERTICAL};
  Gtk::Label empty_;
  Gtk::Box foot_{Gtk::Orientation::VERTICAL};
  Gtk::Label count_;
};

}  // namespace tolva
