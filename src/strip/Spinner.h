#pragma once
#include <gtkmm/widget.h>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkFrameClock GdkFrameClock;

namespace tolva {

// A spinning busy mark (an open ring turning once a second in twelve steps, in the text colour), spinning
// from the start.
// It only draws itself anew as it turns: the toolkit's spinner turns by a style animation that lays the
// window out again every frame, and on X11 each layout asks the display for the monitor's work area.
class Spinner : public Gtk::Widget {
 public:
  static constexpr int steps = 12;
  explicit Spinner(int size);
  ~Spinner() override;
  void set_spinning(bool spinning);
  bool spinning() const { return spinning_; }

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                     int& natural_baseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
  void on_map() override;
  void on_unmap() override;

 private:
  static int tick(GtkWidget* widget, GdkFrameClock* clock, void* self);
  void follow();
  int size_;
  bool spinning_ = true;
  double turn_ = 0;  // 0…1 of a turn
  unsigned ticking_ = 0;
};

}  // namespace tolva
