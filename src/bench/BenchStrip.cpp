/*
 * Pictures the tab strip or the sidebar at a size the request chooses. Both commands check for a
 * path, have the host make a fresh view, wrap it in a box of fixed size and give that box, in a
 * window from BenchSite, to pictureLater together with the path and the reply. What goes wrong
 * before that is answered at once; after it, the answer is left to pictureLater.
 */
#include "bench/BenchStrip.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchSite.h"

using nlohmann::json;

namespace tolva {

int BenchStrip::size(const json& request, const char* key, double fallback) {
  double value = Bench::number(request, key).value_or(fallback);
  // Clamping does not catch NaN, and casting it to int is undefined, so a value that is not finite
  // gives way to the default. Otherwise 0.4 truncates to 0 and becomes 1, and 50000 becomes 32767.
  if (!std::isfinite(value)) value = fallback;
  // The toolkit cannot make a window of no size or beyond X's coordinates.
  return static_cast<int>(std::clamp(std::trunc(value), 1.0, 32767.0));
}

namespace {

// The view framed to exactly that size, centred.
GtkWidget* framed(GtkWidget* view, int width, int height) {
  // A size request is only a minimum, so hidden overflow clips what the view draws past the frame,
  // while fill and expand stretch a smaller view to its edges.
  GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(frame, width, height);
  gtk_widget_set_overflow(frame, GTK_OVERFLOW_HIDDEN);
  gtk_widget_set_halign(view, GTK_ALIGN_FILL);
  gtk_widget_set_valign(view, GTK_ALIGN_FILL);
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  gtk_box_append(GTK_BOX(frame), view);
  return frame;
}

}  // namespace

void BenchStrip::strip(Bench& bench, const json& request, const Reply& reply) {
  auto path = Bench::text(request, "path");
  if (!path) {
    reply({{"error", "strip needs a path"}});
    return;
  }
  const int width = size(request, "width", defaultWidth);
  GtkWidget* bar = bench.host()->makeTabBar();
  if (!bar) {
    reply({{"error", "nothing drawn"}});
    return;
  }
  GtkWidget* ground = framed(bar, width, static_cast<int>(stripHeight));
  gtk_widget_add_css_class(ground, "tolva-base");  // the window's ground behind the strip
  BenchSite::pictureLater(bench, BenchSite::pictureWindow(ground), ground, *path, reply, stripSettleMs, false);
}

void BenchStrip::column(Bench& bench, const json& request, const Reply& reply) {
  auto path = Bench::text(request, "path");
  if (!path) {
    reply({{"error", "column needs a path"}});
    return;
  }
  const int height = size(request, "height", defaultHeight);
  // The width comes from the host; one given in the request is not read.
  const int width = static_cast<int>(std::clamp(std::trunc(bench.host()->sideWidth()), 1.0, 32767.0));
  GtkWidget* side = bench.host()->makeSideBar();
  if (!side) {
    reply({{"error", "nothing drawn"}});
    return;
  }
  GtkWidget* ground = framed(side, width, height);
  BenchSite::pictureLater(bench, BenchSite::pictureWindow(ground), ground, *path, reply, columnSettleMs, false);
}

}  // namespace tolva
