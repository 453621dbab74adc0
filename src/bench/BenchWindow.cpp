#include "bench/BenchWindow.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <cmath>
#include <memory>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchPicture.h"

using nlohmann::json;

namespace tolva {

long BenchWindow::readSteps(const json& request) {
  auto it = request.find("steps");
  long steps = 12;
  if (it != request.end() && it->is_number_integer()) {
    const auto value = it->get<std::int64_t>();
    steps = value < 1 ? 1 : value > 1000000 ? 1000000 : static_cast<long>(value);
  } else if (it != request.end() && it->is_number_unsigned()) {
    steps = static_cast<long>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 1000000));
  }
  return std::max(steps, 1L);
}

std::vector<std::pair<int, int>> BenchWindow::walk(std::pair<int, int> from, std::pair<double, double> to,
                                                   long steps) {
  std::vector<std::pair<int, int>> sizes;
  for (long k = 1; k <= steps; ++k) {
    const double t = static_cast<double>(k) / static_cast<double>(steps);
    const double w = from.first + t * (to.first - from.first);
    const double h = from.second + t * (to.second - from.second);
    sizes.emplace_back(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
  }
  return sizes;
}

namespace {

struct Walk {
  std::weak_ptr<int> alive;
  GtkWindow* window;  // held until the reply
  std::vector<std::pair<int, int>> sizes;
  std::pair<int, int> extra;  // what the toolkit's default size holds beyond the window's own size
  size_t next = 0;
  BenchWindow::Reply reply;
  bool corrected = false;
};

gboolean answer(gpointer data) {
  auto* walk = static_cast<Walk*>(data);
  if (!walk->alive.expired() && !walk->corrected) {
    // The toolkit's default size and the size the window shows can part by its edges; the last step
    // makes up what is missing once, so the window ends at the size asked for.
    walk->corrected = true;
    const auto [wantW, wantH] = walk->sizes.back();
    const int missingW = wantW - gtk_widget_get_width(GTK_WIDGET(walk->window));
    const int missingH = wantH - gtk_widget_get_height(GTK_WIDGET(walk->window));
    if (missingW != 0 || missingH != 0) {
      int defaultWidth = 0, defaultHeight = 0;
      gtk_window_get_default_size(walk->window, &defaultWidth, &defaultHeight);
      gtk_window_set_default_size(walk->window, std::max(defaultWidth + missingW, 1),
                                  std::max(defaultHeight + missingH, 1));
      g_timeout_add(300, answer, walk);
      return G_SOURCE_REMOVE;
    }
  }
  if (!walk->alive.expired()) {
    const int width = gtk_widget_get_width(GTK_WIDGET(walk->window));
    const int height = gtk_widget_get_height(GTK_WIDGET(walk->window));
    walk->reply({{"size", {width, height}}, {"lights", BenchPicture::lightsReport(walk->window)}});
  }
  g_object_unref(walk->window);
  delete walk;
  return G_SOURCE_REMOVE;
}

gboolean step(gpointer data) {
  auto* walk = static_cast<Walk*>(data);
  const auto [width, height] = walk->sizes[walk->next++];
  // A maximised window keeps its size; the walk sets the size of a window that is not.
  if (gtk_window_is_maximized(walk->window)) gtk_window_unmaximize(walk->window);
  gtk_window_set_default_size(walk->window, std::max(width, 1) + walk->extra.first,
                              std::max(height, 1) + walk->extra.second);
  if (walk->next < walk->sizes.size()) {
    g_timeout_add(16, step, walk);
  } else {
    g_timeout_add(300, answer, walk);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void BenchWindow::resize(Bench& bench, const json& request, const Reply& reply) {
  GtkWindow* window = bench.host() ? bench.host()->mainWindow() : nullptr;
  auto width = Bench::number(request, "width");
  auto height = Bench::number(request, "height");
  if (!window || !width || !height || !std::isfinite(*width) || !std::isfinite(*height)) {
    reply({{"error", "resize needs a width and a height"}});
    return;
  }
  const std::pair<int, int> from{gtk_widget_get_width(GTK_WIDGET(window)), gtk_widget_get_height(GTK_WIDGET(window))};
  // Sizes beyond what X can hold are no sizes.
  const std::pair<double, double> to{std::clamp(*width, 0.0, 32767.0), std::clamp(*height, 0.0, 32767.0)};
  auto* walk = new Walk{bench.token(), GTK_WINDOW(g_object_ref(window)), BenchWindow::walk(from, to, readSteps(request)),
                        {0, 0}, 0, reply};
  // The default size counts the window's decoration edges too; the walk sets the size the window shows.
  int defaultWidth = 0, defaultHeight = 0;
  gtk_window_get_default_size(window, &defaultWidth, &defaultHeight);
  if (defaultWidth > from.first && defaultHeight > from.second && from.first > 0)
    walk->extra = {defaultWidth - from.first, defaultHeight - from.second};
  step(walk);
}

}  // namespace tolva
