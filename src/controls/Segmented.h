#pragma once
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <sigc++/signal.h>

#include "core/Spring.h"

namespace tolva {

// The app's segmented choice: one segment per title, a highlight behind the chosen one that slides to a
// new choice with a spring. A click chooses and says so through `chosen`; setChosen from outside moves
// the highlight the same way. No choice (nullopt) shows no highlight. Wide segments share the width
// they are given; narrow ones are as wide as their titles.
class Segmented : public Gtk::Overlay {
 public:
  Segmented(const std::vector<std::string>& titles, std::optional<int> chosen, bool wide = false);
  std::optional<int> choice() const { return chosen_; }
  void setChosen(std::optional<int> index);
  // The segment labels in order, for the window's state report.
  const std::vector<Gtk::Label*>& segments() const { return labels_; }

  sigc::signal<void(int)> chosen;

 private:
  struct Place {
    double x = 0, width = 0;
  };
  std::optional<Place> placeOf(int index) const;
  void place();
  bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void restyle();

  Gtk::Fixed ground_;
  Gtk::Box highlight_;
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 2};
  std::vector<Gtk::Label*> labels_;
  std::optional<int> chosen_;
  Place from_, to_;
  Spring spring_ = Spring::quick();
  guint tick_ = 0;
  gint64 last_ = 0;
};

}  // namespace tolva
