/*
 * Answers a request about one point of the main window in one of three ways: a plain report of the
 * widget there, a middle click with the tab count before and after, or a double click with the
 * window's size before and after. The report comes at once from GTK's widget tree. Clicks go
 * through the X server and take effect only when the main loop runs again, so their reply is sent
 * from a callback 400 or 600 ms later. Both clicks are refused unless Storage::isProbe() holds,
 * and "middle" wins when a request sets both.
 */
#include "bench/BenchPointer.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <cmath>
#include <memory>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchState.h"
#include "core/Storage.h"

// Xlib last: its macros clash with everything else.
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

using nlohmann::json;

namespace tolva {

std::string BenchPointer::viewName(GtkWidget* widget) {
  if (!widget) return "";
  return BenchState::className(G_OBJECT_TYPE_NAME(widget)).substr(0, 60);
}

namespace {

// Only a click gesture set to exactly button 2 counts; one that listens to any button reports 0
// and is passed over.
bool catchesMiddle(GtkWidget* widget) {
  // The list and each item taken from it come with a reference of their own, hence the unrefs
  // below.
  GListModel* controllers = gtk_widget_observe_controllers(widget);
  bool found = false;
  const guint count = g_list_model_get_n_items(controllers);
  for (guint i = 0; i < count && !found; ++i) {
    auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_GESTURE_CLICK(controller) && gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(controller)) == 2)
      found = true;
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  return found;
}

// The point is in root's coordinates, so the bounds are computed against root, not the parent. An
// unmapped widget never holds a point.
bool holds(GtkWidget* widget, GtkWidget* root, double x, double y) {
  graphene_rect_t bounds;
  if (!gtk_widget_get_mapped(widget) || !gtk_widget_compute_bounds(widget, root, &bounds)) return false;
  graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  return graphene_rect_contains_point(&bounds, &point);
}

GtkWidget* search(GtkWidget* widget, GtkWidget* root, double x, double y) {
  // GTK draws later siblings over earlier ones, so going back from the last child meets the
  // topmost first. Children are tried without testing this widget's own bounds, so one that
  // reaches outside its parent is still found.
  for (GtkWidget* child = gtk_widget_get_last_child(widget); child; child = gtk_widget_get_prev_sibling(child))
    if (GtkWidget* found = search(child, root, x, y)) return found;
  return catchesMiddle(widget) && holds(widget, root, x, y) ? widget : nullptr;
}

// Whether a press on the widget drags the window: it lies in a window handle and is no control of its own.
bool movesWindow(GtkWidget* widget) {
  // The nearest match going up decides: a label in a button in a handle stops at the button and
  // gives false, while a label directly in the handle gives true.
  for (GtkWidget* at = widget; at; at = gtk_widget_get_parent(at)) {
    if (GTK_IS_BUTTON(at) || GTK_IS_EDITABLE(at) || GTK_IS_TEXT(at) || GTK_IS_SCROLLBAR(at)) return false;
    // A tab list, or a band of the strip that never drags, keeps its presses from the handle beneath.
    if (g_object_get_data(G_OBJECT(at), "tolva-keeps-presses")) return false;
    if (GTK_IS_WINDOW_HANDLE(at)) return true;
  }
  return false;
}

// The height of the band at the top of the window that its title bar takes.
double titleBand(GtkWindow* window) {
  GtkWidget* bar = gtk_window_get_titlebar(window);
  graphene_rect_t bounds;
  if (!bar || !gtk_widget_get_mapped(bar) || !gtk_widget_compute_bounds(bar, GTK_WIDGET(window), &bounds)) return 0;
  return bounds.origin.y + bounds.size.height;
}

// Presses and releases the button at a point of the window through the X server, `clicks` times.
void clickAt(GtkWindow* window, double x, double y, unsigned button, int clicks) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
  double sx = 0, sy = 0;
  // Widget coordinates and surface coordinates differ by this offset: with sx 12, an x of 100.7
  // becomes 112 on the surface. XTranslateCoordinates then turns that into the root window
  // position XTest takes.
  gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display),
                        static_cast<int>(x + sx), static_cast<int>(y + sy), &rx, &ry, &child);
  XTestFakeMotionEvent(display, -1, rx, ry, 0);
  for (int i = 0; i < clicks; ++i) {
    XTestFakeButtonEvent(display, button, True, 0);
    XTestFakeButtonEvent(display, button, False, 0);
  }
  // Waits until the server has taken the queued requests, so the caller's delay starts after the
  // clicks are sent.
  XSync(display, False);
}


json sizeOf(GtkWindow* window) {
  return {gtk_widget_get_width(GTK_WIDGET(window)), gtk_widget_get_height(GTK_WIDGET(window))};
}

}  // namespace

GtkWidget* BenchPointer::middleCatcher(GtkWidget* root, double x, double y) {
  return root ? search(root, root, x, y) : nullptr;
}

void BenchPointer::hit(Bench& bench, const json& request, const Reply& reply) {
  BenchHost* host = bench.host();
  GtkWindow* window = host ? host->mainWindow() : nullptr;
  auto x = Bench::number(request, "x");
  auto y = Bench::number(request, "y");
  if (!window || !x || !y || !std::isfinite(*x) || !std::isfinite(*y) || !gtk_window_get_child(window)) {
    reply({{"error", "hit needs an x and a y"}});
    return;
  }
  GtkWidget* root = GTK_WIDGET(window);
  GtkWidget* hit = gtk_widget_pick(root, *x, *y, GTK_PICK_DEFAULT);
  if (hit == root) hit = nullptr;  // the window's own margin is no view
  if (Bench::boolean(request, "middle").value_or(false)) {
    if (!Storage::isProbe()) {
      reply({{"error", "hit … middle only works on a --test run"}});
      return;
    }
    if (!middleCatcher(root, *x, *y)) {
      reply({{"error", "nothing catches the middle button there"}});
      return;
    }
    const long before = static_cast<long>(host->tabs().size());
    clickAt(window, *x, *y, 2, 1);
    bench.later(400, [&bench, host, before, reply] {
      // The host may have gone during the delay. The pointers are compared before the old one is
      // used, and a mismatch reports 0 tabs.
      const long after = bench.host() == host ? static_cast<long>(host->tabs().size()) : 0;
      reply({{"tabsBefore", before}, {"tabsAfter", after}});
    });
    return;
  }
  if (Bench::boolean(request, "double").value_or(false)) {
    if (!Storage::isProbe()) {
      reply({{"error", "hit … double only works on a --test run"}});
      return;
    }
    // Size and name are taken first, because the click may resize the window or destroy the
    // widget.
    const json before = sizeOf(window);
    const std::string view = viewName(hit);
    if (hit) clickAt(window, *x, *y, 1, 2);
    // The window may be closed before the callback runs, so a reference keeps it valid. The
    // shared_ptr lets the callback be copied and still unref only once.
    g_object_ref(window);
    std::shared_ptr<GtkWindow> held(window, [](GtkWindow* w) { g_object_unref(w); });
    bench.later(600, [held, view, before, reply] {
      reply({{"view", view},
             {"before", before},
             {"after", sizeOf(held.get())},
             {"zoomed", static_cast<bool>(gtk_window_is_maximized(held.get()))}});
    });
    return;
  }
  reply({{"view", viewName(hit)},
         {"canMoveWindow", hit && movesWindow(hit)},
         {"windowMovable", !gtk_window_is_fullscreen(window)},
         {"titleBar", *y <= titleBand(window)}});
}

}  // namespace tolva
