#pragma once
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/widget.h>

#include "strip/RowMotion.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkFrameClock GdkFrameClock;

namespace tolva {

// A list of tabs laid out 2 apart along one axis: the strip's row of pills, each as wide as it asks, or the
// sidebar's column of rows, each as wide as the column. Over that layout it draws what moves: the
// selection highlight behind the tabs, sliding from one to the next; the tab a drag carries, under the
// pointer and above its neighbours with a shadow; and neighbours sliding to their new places. Tabs stay
// laid out in their slots, so clicks land where the list has them.
class SlidingList : public Gtk::Widget {
 public:
  static constexpr int spacing = 2;
  // Object data for the state report: on each tab, how far from its slot it is drawn (two doubles: across
  // and down); on the
  // highlight's style holder (class "tolva-glow"), where the highlight is drawn in the row (x, y, width,
  // height as four doubles; width 0 when there is none).
  static constexpr const char* shiftKey = "tolva-drawn-shift";
  static constexpr const char* highlightKey = "tolva-highlight-drawn";

  explicit SlidingList(Gtk::Orientation orientation = Gtk::Orientation::HORIZONTAL);
  ~SlidingList() override;

  void append(Gtk::Widget& pill);
  // Puts the pills in this order.
  void order(const std::vector<Gtk::Widget*>& pills);
  // The pill the highlight goes to (null: none).
  void setLive(Gtk::Widget* pill);
  // A drag carries the pill: `travel` is the pointer's travel along the list since the drag began.
  void carry(Gtk::Widget& pill, double travel);
  void drop(Gtk::Widget& pill);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                     int& natural_baseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  static int tick(GtkWidget* widget, GdkFrameClock* clock, void* self);
  void animate();
  std::vector<Gtk::Widget*> pills() const;
  void report();

  bool vertical_;
  RowMotion motion_;
  // Laid out nowhere and never drawn itself: it holds the highlight's look (colour, corners) from the style.
  Gtk::Box glow_;
  Gtk::Widget* live_ = nullptr;
  bool placed_ = false;  // laid out at least once
  unsigned ticking_ = 0;
  long long lastFrame_ = 0;
  double* drawnHighlight_ = nullptr;  // owned by the highlight's holder
};

}  // namespace tolva
