#pragma once
#include <string>

#include <gtkmm/label.h>

namespace tolva {

// A sidebar row's title on one line, cut with an ellipsis at its end. Under the pointer, with nothing at
// the row's end, it runs on under the close button instead: its last `fade` points fade out and the
// `clear` points after them stay empty for the button.
class RowTitle : public Gtk::Label {
 public:
  static constexpr double fade = 16;
  static constexpr double clear = 26;

  explicit RowTitle(const std::string& text);
  void setFading(bool fading);
  bool fading() const { return fading_; }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  bool fading_ = false;
};

}  // namespace tolva
