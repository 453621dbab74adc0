#include "pages/DisplaySlots.h"

#include <gdk/gdk.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>

namespace tolva {

bool DisplaySlots::roomForOneMore() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return true;
  Display* probe = XOpenDisplay(gdk_display_get_name(display));
  if (!probe) return false;
  XCloseDisplay(probe);
  return true;
}

}  // namespace tolva
