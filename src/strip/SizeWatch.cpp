/*
 * Reports a widget's size by polling it from a frame tick callback that runs just while a change
 * is likely. Mapping the widget, a "layout" signal from its window's surface or a direct call
 * leads to look(), which starts the tick or keeps it going; tick() then compares sizes and calls
 * back on a difference.
 */
#include "strip/SizeWatch.h"

#include <gtk/gtk.h>
#include <gtkmm/native.h>
#include <gtkmm/widget.h>

namespace tolva {

SizeWatch::SizeWatch(Gtk::Widget& widget, std::function<void(int width, int height)> changed)
    : widget_(widget), changed_(std::move(changed)) {
  widget_.signal_map().connect([this] {
    GtkNative* native = gtk_widget_get_native(widget_.gobj());
    follow(native ? gtk_native_get_surface(native) : nullptr);
    look();
  });
  widget_.signal_unmap().connect([this] { follow(nullptr); });
}

SizeWatch::~SizeWatch() {
  follow(nullptr);
  GtkWidget* widget = widget_.gobj();
  if (ticking_ && widget && G_IS_OBJECT(widget)) gtk_widget_remove_tick_callback(widget, ticking_);
}

// The weak pointer sets surface_ to null if the surface dies first, so a later call won't
// disconnect from a dead object.
void SizeWatch::follow(GdkSurface* surface) {
  if (surface == surface_) return;
  if (surface_) {
    g_signal_handler_disconnect(surface_, resized_);
    g_object_remove_weak_pointer(G_OBJECT(surface_), reinterpret_cast<gpointer*>(&surface_));
  }
  surface_ = surface;
  resized_ = 0;
  if (!surface_) return;
  g_object_add_weak_pointer(G_OBJECT(surface_), reinterpret_cast<gpointer*>(&surface_));
  resized_ = g_signal_connect_swapped(surface_, "layout", G_CALLBACK(+[](SizeWatch* self) { self->look(); }), this);
}

void SizeWatch::look() {
  steady_ = 0;
  if (!ticking_) ticking_ = gtk_widget_add_tick_callback(widget_.gobj(), &SizeWatch::tick, this, nullptr);
}

// Going from 200 to 232 wide, the first frame reports, the second counts one steady frame and the
// third stops. Clearing ticking_ lets look() start anew.
int SizeWatch::tick(GtkWidget*, GdkFrameClock*, void* self) {
  auto* watch = static_cast<SizeWatch*>(self);
  const int width = watch->widget_.get_width(), height = watch->widget_.get_height();
  if (width != watch->width_ || height != watch->height_) {
    watch->width_ = width;
    watch->height_ = height;
    watch->steady_ = 0;
    watch->changed_(width, height);
  } else if (++watch->steady_ >= 2) {
    watch->ticking_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace tolva
