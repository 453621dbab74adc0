#pragma once
#include <string>

#include <gtkmm/widget.h>
#include <pangomm/layout.h>

namespace tolva {

// A tab's title on one line, cut with an ellipsis at the width it is given. Its size never depends on
// the text, so a new title (a load announces several) is only drawn again: a label would lay the whole
// window out again, and on X11 each layout asks the display for the monitor and its work area.
class PillTitle : public Gtk::Widget {
 public:
  // Object data holding the text shown (a C string), for the state report.
  static constexpr const char* textKey = "tolva-text";

  PillTitle();
  ~PillTitle() override;
  void setText(const std::string& text);
  const std::string& text() const { return text_; }

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                     int& natural_baseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  std::string text_;
};

}  // namespace tolva
