/*
 * Turns GDK's monitor list into plain ScreenFacts records. list() takes the monitors of the
 * default display and facts() reads each one; without a display the result is empty. X11 calls
 * need both the build check and a run-time check, because a build with X11 support can still run
 * on another display server.
 */
#include "app/MonitorScreens.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif


namespace tolva {

namespace {

ScreenFacts::Area area(const GdkRectangle& r) {
  return {static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width), static_cast<double>(r.height)};
}

ScreenFacts facts(GdkMonitor* monitor) {
  ScreenFacts screen;
  const char* model = gdk_monitor_get_model(monitor);
  const char* connector = gdk_monitor_get_connector(monitor);
  screen.connector = connector ? connector : "";
  screen.name = model && *model ? model : screen.connector;
  screen.scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  screen.bounds = area(geometry);
  screen.workArea = screen.bounds;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_MONITOR(monitor)) {
    GdkRectangle work{};
    gdk_x11_monitor_get_workarea(monitor, &work);
    // An empty work area is not taken, so the full bounds set above stand.
    if (work.width > 0 && work.height > 0) screen.workArea = area(work);
  }
#endif
  return screen;
}

}  // namespace

std::vector<ScreenFacts> MonitorScreens::list() {
  std::vector<ScreenFacts> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  GListModel* monitors = gdk_display_get_monitors(display);
  GdkMonitor* primary = nullptr;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) primary = gdk_x11_display_get_primary_monitor(display);
#endif
  if (primary) out.push_back(facts(primary));
  const guint count = g_list_model_get_n_items(monitors);
  for (guint i = 0; i < count; ++i) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
    // The primary one already stands at the front; without one, GDK's order is kept.
    if (monitor != primary) out.push_back(facts(monitor));
    // g_list_model_get_item hands over a reference, which is released for the skipped monitor too.
    g_object_unref(monitor);
  }
  return out;
}

}  // namespace tolva
