#pragma once
#include <gtkmm/widget.h>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkFrameClock GdkFrameClock;
typedef struct _GskRenderNode GskRenderNode;

namespace tolva {

// A spinning busy mark: an open ring (78 % of a circle, in the soft text colour) turning clockwise once every
// 0.85 s, smoothly, from the moment it shows. Each spinner keeps its own phase.
// The ring is drawn once and only turned at each frame; it asks for nothing but its own redraw: the
// toolkit's spinner turns by a style animation that lays the window out again every frame, and on X11 each
// layout asks the display for the monitor's work area.
class Spinner : public Gtk::Widget {
 public:
  static constexpr double period = 0.85;  // seconds a turn
  static constexpr double arc = 0.78;     // of the circle drawn
  static constexpr double line = 1.4;     // points

  explicit Spinner(int size);
  ~Spinner() override;
  void set_spinning(bool spinning);
  bool spinning() const { return spinning_; }
  // 0…1 of a turn, as it stands now.
  double turn() const { return turn_; }
  // Where the spin stands `seconds` after it began.
  static double turnAfter(double seconds);

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                     int& natural_baseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
  void on_map() override;
  void on_unmap() override;

 private:
  static int tick(GtkWidget* widget, GdkFrameClock* clock, void* self);
  void follow();
  void dropRing();
  int size_;
  bool spinning_ = true;
  double turn_ = 0;     // 0…1 of a turn
  long long began_ = 0;  // frame time of the first frame of this spin (µs); 0 before it
  unsigned ticking_ = 0;
  // The ring as last drawn, with what it was drawn for.
  GskRenderNode* ring_ = nullptr;
  double ringSide_ = 0;
  double ringInk_[4] = {0, 0, 0, 0};
};

}  // namespace tolva
