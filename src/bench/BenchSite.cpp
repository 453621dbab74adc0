/*
 * Draws one interface piece into a PNG for a request. Each command checks the request and the
 * browser's state first and answers with an error at once when something is missing. Otherwise it
 * places a newly made widget on a ground widget, gives that ground its own window and schedules
 * the drawing. From then on a timer's job holds the window and the reply, so the command returns
 * before any picture exists.
 */
#include "bench/BenchSite.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchPicture.h"
#include "bench/BenchRoom.h"

// Xlib last: its macros clash with everything else.
#include <gdk/x11/gdkx.h>

using nlohmann::json;

namespace tolva {

// The window takes the child over, so destroying the window later also takes down the whole widget
// tree under it. The caller gets it already presented.
GtkWindow* BenchSite::pictureWindow(GtkWidget* child) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, "Bench picture");
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_child(window, child);
  // The move waits for the map signal because it needs the window's X surface and id. On a display
  // other than X11 the handler leaves the window where it is.
  g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
                     if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
                     Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
                     XMoveWindow(display, gdk_x11_surface_get_xid(surface), BenchRoom::offscreen, BenchRoom::offscreen);
                     // Sends the queued move and waits until the X server has handled it.
                     XSync(display, False);
                   }),
                   nullptr);
  gtk_window_present(window);
  return window;
}

// Returns at once, and the rest happens in a main loop timer. The job is on the heap because it
// must outlive this call, and the path and reply are moved into it for the same reason.
void BenchSite::pictureLater(Bench& bench, GtkWindow* window, GtkWidget* ground, std::string path, Reply reply,
                             unsigned ms, bool measured) {
  struct Job {
    // Held weakly, so a waiting picture does not keep the bench's token alive.
    std::weak_ptr<int> alive;
    GtkWindow* window;
    GtkWidget* ground;
    std::string path;
    Bench::Reply reply;
    bool measured;
    // A deadline on the monotonic clock in microseconds, 20 seconds after scheduling.
    gint64 giveUp;
  };
  // A loaded machine may not have laid the window out when the settle time is over: it is drawn once it has
  // a size, or found wanting after a while.
  auto* job = new Job{bench.token(), window, ground, std::move(path), std::move(reply), measured,
                      g_get_monotonic_time() + 20 * G_USEC_PER_SEC};
  // The interval is both the settle time and the retry pace: with the default 600 ms, a ground
  // without a size is looked at again every 600 ms until the deadline.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        // With the bench gone nothing is drawn and no reply is sent, but removing the source still
        // runs the cleanup below.
        if (job->alive.expired()) return G_SOURCE_REMOVE;
        const bool laidOut = gtk_widget_get_width(job->ground) > 0 && gtk_widget_get_height(job->ground) > 0;
        // Past the deadline the drawing is tried even without a size, so the peer gets an answer
        // either way.
        if (!laidOut && g_get_monotonic_time() < job->giveUp) return G_SOURCE_CONTINUE;
        GdkTexture* texture = BenchPicture::render(job->ground);
        if (!texture) {
          job->reply({{"error", "nothing drawn"}});
          return G_SOURCE_REMOVE;
        }
        auto problem = BenchPicture::writePNG(texture, job->path);
        // The size is read here because the texture is released on the next line, before the reply
        // is put together.
        const int wide = gdk_texture_get_width(texture), high = gdk_texture_get_height(texture);
        g_object_unref(texture);
        if (problem) job->reply({{"error", *problem}});
        else if (!job->measured) job->reply({{"saved", job->path}});
        else
          job->reply({{"saved", job->path},
                      {"pixels", {wide, high}},
                      {"points", {gtk_widget_get_width(job->ground), gtk_widget_get_height(job->ground)}}});
        return G_SOURCE_REMOVE;
      },
      job,
      [](gpointer data) {
        // GLib runs this whenever the source is removed, so each return path above destroys the
        // window and frees the job exactly once.
        auto* job = static_cast<Job*>(data);
        gtk_window_destroy(job->window);
        delete job;
      });
}

// The card is made only when the active tab has a state with an address; a missing tab and an
// empty address get the same error.
void BenchSite::site(Bench& bench, const json& request, const Reply& reply) {
  auto path = Bench::text(request, "path");
  if (!path) {
    reply({{"error", "site needs a path"}});
    return;
  }
  BenchHost& host = *bench.host();
  auto current = host.activeTab();
  auto state = current ? host.tab(*current) : std::nullopt;
  if (!state || state->address.empty()) {
    reply({{"error", "no page on screen"}});
    return;
  }
  GtkWidget* card = host.makeSiteCard(Bench::boolean(request, "security").value_or(false));
  if (!card) {
    reply({{"error", "nothing drawn"}});
    return;
  }
  // The card at its own size on the window's ground colour.
  GtkWidget* ground = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(ground, "tolva-base");
  // Start alignment keeps the card from being stretched across the box.
  gtk_widget_set_halign(card, GTK_ALIGN_START);
  gtk_widget_set_valign(card, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(ground), card);
  pictureLater(bench, pictureWindow(ground), ground, *path, reply);
}

// Needs the list folded and peeking already, since it does not set those flags itself; a flag the
// host cannot tell counts as off.
void BenchSite::fold(Bench& bench, const json& request, const Reply& reply) {
  auto path = Bench::text(request, "path");
  if (!path) {
    reply({{"error", "fold needs a path"}});
    return;
  }
  BenchHost& host = *bench.host();
  if (!host.flag(BenchHost::Flag::folded).value_or(false) || !host.flag(BenchHost::Flag::peeking).value_or(false)) {
    reply({{"error", "fold and peek first: ui folded on, ui peek on"}});
    return;
  }
  double width = Bench::number(request, "width").value_or(foldWidth);
  // A width that is not finite or is below 1 falls back to 1100, and the next line caps the rest,
  // so 20000 becomes 8000. This has to come before the conversion to int, which is undefined for
  // such values as NaN.
  if (!std::isfinite(width) || width < 1) width = foldWidth;
  width = std::min(width, 8000.0);
  const bool sidebar = host.flag(BenchHost::Flag::sidebar).value_or(false);
  const int height = static_cast<int>(sidebar ? sidebarFoldHeight : stripFoldHeight);
  GtkWidget* list = host.makeFoldedList();
  if (!list) {
    reply({{"error", "nothing drawn"}});
    return;
  }
  // Red wherever the revealed list leaves the frame uncovered.
  GtkWidget* ground = gtk_overlay_new();
  GtkWidget* red = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(red, "bench-red");
  GtkCssProvider* paint = gtk_css_provider_new();
  gtk_css_provider_load_from_data(paint, ".bench-red { background-color: #ff3b30; }", -1);
  // The provider is added to this one widget's style context, which keeps its own reference, so
  // ours can be dropped right after.
  gtk_style_context_add_provider(gtk_widget_get_style_context(red), GTK_STYLE_PROVIDER(paint),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(paint);
  // An overlay is measured by its main child, so this request sets the picture's size, for example
  // 1100 by 120 for the strip at the default width.
  gtk_widget_set_size_request(red, static_cast<int>(width), height);
  gtk_overlay_set_child(GTK_OVERLAY(ground), red);
  // A sidebar list keeps its own width and fills the height; a strip list fills the width and
  // keeps its own height.
  gtk_widget_set_halign(list, sidebar ? GTK_ALIGN_START : GTK_ALIGN_FILL);
  gtk_widget_set_valign(list, sidebar ? GTK_ALIGN_FILL : GTK_ALIGN_START);
  gtk_overlay_add_overlay(GTK_OVERLAY(ground), list);
  // Cuts off whatever part of the list reaches beyond the overlay.
  gtk_overlay_set_clip_overlay(GTK_OVERLAY(ground), list, TRUE);
  pictureLater(bench, pictureWindow(ground), ground, *path, reply);
}

}  // namespace tolva
