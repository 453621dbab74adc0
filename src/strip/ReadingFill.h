#pragma once
#include <glibmm/refptr.h>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkFrameClock GdkFrameClock;

namespace Gtk {
class Snapshot;
class Widget;
}  // namespace Gtk

namespace tolva {

// The faint fill behind the selected tab that grows from the leading edge with the page's reading
// progress; it eases to a new fraction over 0.15 s. The owner draws it first in its snapshot.
class ReadingFill {
 public:
  static constexpr double seconds = 0.15;
  static constexpr double opacity = 0.055;
  static constexpr double radius = 9;
  // The owner's object data under which the fraction last drawn (a double, 0 when none) can be read.
  static constexpr const char* drawnKey = "tolva-reading-drawn";

  explicit ReadingFill(Gtk::Widget& owner);
  ~ReadingFill();
  ReadingFill(const ReadingFill&) = delete;
  ReadingFill& operator=(const ReadingFill&) = delete;

  // The fraction to show, 0…1; animated, it eases there from what is shown now.
  void set(double fraction, bool animated);
  double shown() const { return shown_; }
  double target() const { return to_; }
  // Draws the fill over the owner's width times the shown fraction, in the owner's text colour.
  void draw(const Glib::RefPtr<Gtk::Snapshot>& snapshot, bool visible) const;

  // Where an ease-out from `from` to `to` stands after `elapsed` of `duration` seconds.
  static double easeOut(double from, double to, double elapsed, double duration);

 private:
  static int tick(GtkWidget* widget, GdkFrameClock* clock, void* self);

  Gtk::Widget& owner_;
  double from_ = 0, to_ = 0, shown_ = 0;
  mutable double drawn_ = 0;
  long long started_ = -1;  // frame time the ease began, in microseconds; -1 until the first frame
  unsigned ticking_ = 0;
};

}  // namespace tolva
