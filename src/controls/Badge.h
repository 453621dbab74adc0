#pragma once
#include <gtkmm/widget.h>

namespace tolva {

// The application's badge: a soft glow ring and a ring in the accent colour around a black core, drawn at
// a given edge length. The accent follows the light or dark look.
class Badge : public Gtk::Widget {
 public:
  explicit Badge(int size);

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                     int& natural_baseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  int size_;
};

}  // namespace tolva
