/*
 * Keeps web pages mapped, and so drawn, in a window outside the visible screen. The constructor
 * builds an overlay over an empty box and shows the window, whose map handler moves it away. Pages
 * then come and go as overlay children, and the overlay's child list is the only record of which
 * pages are held.
 */
#include "bench/BenchRoom.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <gdk/x11/gdkx.h>

#include <algorithm>

namespace tolva {

BenchRoom::BenchRoom() {
  window_ = GTK_WINDOW(gtk_window_new());
  // Adds a reference beside GTK's own, so window_ stays valid until the destructor, which destroys
  // the window and then gives this one back.
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, "Bench room");
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_default_size(window_, width, height);
  gtk_window_set_resizable(window_, FALSE);
  // A close request only hides the window, so the pages in it survive.
  gtk_window_set_hide_on_close(window_, TRUE);
  overlay_ = gtk_overlay_new();
  GtkWidget* ground = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The box alone gives the overlay its size, since pages are left out of measuring.
  gtk_widget_set_size_request(ground, width, height);
  gtk_overlay_set_child(GTK_OVERLAY(overlay_), ground);
  gtk_window_set_child(window_, overlay_);
  // Connected before the window is shown, so the first map is caught too; each later map moves it
  // away again.
  g_signal_connect(window_, "map", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<BenchRoom*>(self)->hideAway();
                   }),
                   this);
  // The room only draws pages: it must never take the keyboard from the window a person types into.
  // Presenting would hand it the input focus (with no window manager GDK sets the focus itself), and
  // a window manager is told not to focus it when it maps.
  g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
                     if (surface && GDK_IS_X11_SURFACE(surface)) gdk_x11_surface_set_user_time(surface, 0);
                   }),
                   nullptr);
  gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
}

BenchRoom::~BenchRoom() {
  if (window_) {
    gtk_window_destroy(window_);
    g_object_unref(window_);
  }
}

void BenchRoom::placeAt(int x, int y) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  XMoveWindow(display, gdk_x11_surface_get_xid(surface), x, y);
  XSync(display, False);
}

void BenchRoom::take(WebKitWebView* page) {
  // A page already here is left as it is. Any other must have no parent, as GTK won't add a widget
  // that still sits elsewhere.
  if (!page || holds(page)) return;
  GtkWidget* view = GTK_WIDGET(page);
  gtk_widget_set_halign(view, GTK_ALIGN_FILL);
  gtk_widget_set_valign(view, GTK_ALIGN_FILL);
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), view);
  gtk_overlay_set_measure_overlay(GTK_OVERLAY(overlay_), view, FALSE);
}

void BenchRoom::release(WebKitWebView* page) {
  // The overlay drops its reference here, so a page nobody else holds is destroyed.
  if (holds(page)) gtk_overlay_remove_overlay(GTK_OVERLAY(overlay_), GTK_WIDGET(page));
}

bool BenchRoom::holds(WebKitWebView* page) const {
  return page && gtk_widget_get_parent(GTK_WIDGET(page)) == overlay_;
}

std::vector<WebKitWebView*> BenchRoom::pages() const {
  std::vector<WebKitWebView*> out;
  // The box is a child of the overlay too, so the type test leaves it out.
  for (GtkWidget* child = gtk_widget_get_first_child(overlay_); child; child = gtk_widget_get_next_sibling(child))
    if (WEBKIT_IS_WEB_VIEW(child)) out.push_back(WEBKIT_WEB_VIEW(child));
  return out;
}

void BenchRoom::prune(const std::function<bool(WebKitWebView*)>& keep) {
  // pages() returns a separate list, so releasing a page doesn't disturb the loop.
  for (WebKitWebView* page : pages())
    if (!keep(page)) release(page);
}

}  // namespace tolva
