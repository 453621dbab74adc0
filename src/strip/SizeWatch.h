#pragma once
#include <functional>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkFrameClock GdkFrameClock;
typedef struct _GdkSurface GdkSurface;

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace tolva {

// Tells a widget's new size on the frame after it changed, looking only while a change may come: when the
// widget is mapped, when its window is resized, and when asked; once the size has held for two frames it
// stops looking, so the frame clock rests while nothing moves. (A box's own allocation is its layout
// manager's, so the widget itself is never told.)
class SizeWatch {
 public:
  SizeWatch(Gtk::Widget& widget, std::function<void(int width, int height)> changed);
  ~SizeWatch();
  SizeWatch(const SizeWatch&) = delete;
  SizeWatch& operator=(const SizeWatch&) = delete;

  // Looks at the size again over the next frames.
  void look();

 private:
  static int tick(GtkWidget* widget, GdkFrameClock* clock, void* self);
  void follow(GdkSurface* surface);

  Gtk::Widget& widget_;
  std::function<void(int, int)> changed_;
  int width_ = -1, height_ = -1;
  int steady_ = 0;          // frames the size has held
  unsigned ticking_ = 0;
  GdkSurface* surface_ = nullptr;
  unsigned long resized_ = 0;
};

}  // namespace tolva
