#pragma once
#include <functional>
#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "browser/DownloadsPanelModel.h"

namespace tolva {

// The downloads panel: running and kept downloads, newest first, and the foot. Thin over its model,
// which it owns; rows are rebuilt at every change of the list or of a running download's progress.
class DownloadsPanel : public Gtk::Box {
 public:
  DownloadsPanel(std::unique_ptr<DownloadsPanelModel> model, std::function<void()> close);

  DownloadsPanelModel& model() { return *model_; }

 private:
  void rebuild();
  Gtk::Widget* makeRow(const DownloadsPanelModel::Row& row);

  std::unique_ptr<DownloadsPanelModel> model_;
  std::function<void()> close_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box rows_{Gtk::Orientation::VERTICAL};
  Gtk::Box emptyCard_{Gtk::Orientation::VERTICAL};
  Gtk::Label empty_;
  Gtk::Box foot_{Gtk::Orientation::HORIZONTAL};
};

}  // namespace tolva
