#pragma once
#include <string>

#include <gtkmm/widget.h>

namespace tolva {

// A symbolic icon from the theme, drawn in the text colour at a fixed size. Changing the icon (reload to
// stop and back, twice a load) only draws it again: an image would lay the whole window out again, and
// on X11 each layout asks the display for the monitor and its work area.
class SymbolIcon : public Gtk::Widget {
 public:
  // Object data holding the icon's name (a C string), for the state report.
  static constexpr const char* nameKey = "tolva-icon";

  explicit SymbolIcon(int size);
  ~SymbolIcon() override;
  void setIcon(const std::string& name);

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                     int& natural_baseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  int size_;
  std::string name_;
};

}  // namespace tolva
