#pragma once
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/widget.h>

#include "strip/RowMotion.h"
#include "strip/TabSlots.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkFrameClock GdkFrameClock;

namespace tolva {

// A list of tabs laid out 2 apart along one axis: the strip's row of pills, each as wide as it asks, or the
// sidebar's column of rows, each as wide as the column. Over that layout it draws what moves: the
// selection highlight behind the tabs, sliding from one to the next; the tab a drag carries, under the
// pointer and above its neighbours with a shadow; and neighbours sliding to their new places. Tabs stay
// laid out in their slots, so clicks land where the list has them.
// A list may hold thousands of tabs: it knows every tab's extent along the list, but widgets stand for
// only those its owner keeps (the ones in view and a little around), each laid out at its tab's slot.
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

  struct Placed {
    Gtk::Widget* pill;
    int index;  // the tab's place in the list
  };

  void append(Gtk::Widget& pill);
  // Every tab's extent along the list, as it is reckoned; a tab with a widget takes what its widget asks.
  void setExtents(std::vector<double> extents);
  // The tabs that have a widget, in the order of their places.
  void order(const std::vector<Placed>& pills);
  // Where the tabs lie along the list, as reckoned.
  const TabSlots& slots() const { return slots_; }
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
  // The tabs with a widget that is shown, in order.
  std::vector<Placed> pills() const;
  void report();
  // Extent along the list of a tab with a widget, as the widget asks.
  int asked(Gtk::Widget& pill, int across) const;

  bool vertical_;
  RowMotion motion_;
  // Laid out nowhere and never drawn itself: it holds the highlight's look (colour, corners) from the style.
  Gtk::Box glow_;
  Gtk::Widget* live_ = nullptr;
  TabSlots slots_{spacing};
  std::unordered_map<const Gtk::Widget*, int> places_;
  bool placed_ = false;  // laid out at least once
  unsigned ticking_ = 0;
  long long lastFrame_ = 0;
  double* drawnHighlight_ = nullptr;  // owned by the highlight's holder
};

}  // namespace tolva
