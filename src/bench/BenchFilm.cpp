#include "bench/BenchFilm.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "bench/AfterPaint.h"
#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchPicture.h"
#include "bench/BenchState.h"

using nlohmann::json;

namespace tolva {

int BenchFilm::frames(const json& request) {
  auto it = request.find("frames");
  std::int64_t n = defaultFrames;
  if (it != request.end() && it->is_number_integer()) n = it->get<std::int64_t>();
  else if (it != request.end() && it->is_number_unsigned()) n = 60;  // beyond any signed count
  return static_cast<int>(std::clamp<std::int64_t>(n, 1, 60));
}

double BenchFilm::every(const json& request) {
  double seconds = Bench::number(request, "every").value_or(defaultEvery);
  if (std::isnan(seconds)) seconds = defaultEvery;
  return std::min(std::max(seconds, 0.01), 0.5);
}

std::string BenchFilm::frameFile(const std::string& path, int k) {
  char number[16];
  std::snprintf(number, sizeof number, "-%02d.png", k);
  return path + number;
}

namespace {

struct Film {
  Bench* bench = nullptr;
  BenchHost* host = nullptr;
  int frames = 0;
  unsigned everyMs = 30;
  double start = 0;
  double width = 0;
  std::string path;
  std::vector<WebKitWebView*> hidden;  // held until they are shown again
  std::vector<GdkTexture*> pictures;   // owned; the frame each belongs to
  std::vector<int> pictureFrame;
  json records = json::array();
  BenchFilm::Reply reply;
  std::function<void()> started;  // starts the motion once frame 0 is taken
  int next = 0;
  Film() = default;
  Film(const Film&) = delete;
  Film& operator=(const Film&) = delete;
  ~Film() {
    for (GdkTexture* picture : pictures) g_object_unref(picture);
    for (WebKitWebView* view : hidden) g_object_unref(view);
  }
};

void finish(const std::shared_ptr<Film>& film) {
  for (WebKitWebView* view : film->hidden) gtk_widget_set_visible(GTK_WIDGET(view), TRUE);
  for (size_t k = 0; k < film->pictures.size(); ++k) {
    const std::string name = BenchFilm::frameFile(film->path, film->pictureFrame[k]);
    // A frame that cannot be written is left without a file; the others still are.
    if (!BenchPicture::writePNG(film->pictures[k], name)) film->records[film->pictureFrame[k]]["file"] = name;
  }
  film->reply({{"frames", film->records}});
}

// Offsets in whole points as the buttons' are; the glow's and the entrance's fractions to a thousandth.
json motionRecord(const BenchHost::InterfaceMotion& motion) {
  auto thousandths = [](double v) { return std::round(v * 1000) / 1000; };
  json out{{"space", static_cast<long long>(std::trunc(motion.space))}};
  if (motion.list) out["list"] = static_cast<long long>(std::trunc(*motion.list));
  if (motion.glowScale && motion.glowOpacity)
    out["glow"] = {{"scale", thousandths(*motion.glowScale)}, {"opacity", thousandths(*motion.glowOpacity)}};
  if (motion.offers) out["offers"] = thousandths(*motion.offers);
  if (motion.layout) out["layout"] = thousandths(motion.layout->now);
  return out;
}

void tick(const std::shared_ptr<Film>& film);

// A window waiting to lay out (just resized, or mid-fold) has no drawing to take a picture of: the frame
// is taken once it has painted again, a few paints at most.
constexpr int paintsWaited = 5;

void take(const std::shared_ptr<Film>& film, int frame, int waited) {
  GtkWindow* window = film->bench->host() == film->host ? film->host->mainWindow() : nullptr;
  GdkTexture* picture =
      window ? BenchPicture::renderRegion(GTK_WIDGET(window), 0, 0, film->width, BenchFilm::regionHeight) : nullptr;
  if (window && !picture && waited < paintsWaited) {
    afterNextPaint(GTK_WIDGET(window), [film, frame, waited] { take(film, frame, waited + 1); });
    return;
  }
  json record{{"t", static_cast<long long>(std::trunc((Bench::now() - film->start) * 1000.0))}};
  if (picture) {
    film->pictures.push_back(picture);
    film->pictureFrame.push_back(frame);
  }
  if (window) {
    if (auto lights = film->host->lightsMotion())
      record["lights"] = {{"hidden", lights->hidden},
                          {"x", static_cast<long long>(std::trunc(lights->x))},
                          {"y", static_cast<long long>(std::trunc(lights->y))},
                          // The toolkit's coordinates run downwards, as in a flipped view.
                          {"flipped", true}};
  }
  if (film->bench->host() == film->host) record["motion"] = motionRecord(film->host->interfaceMotion());
  // The strip's selection highlight, as it slides from pill to pill.
  if (window) record["highlight"] = BenchState::highlightFrame(GTK_WIDGET(window));
  film->records.push_back(record);
  if (auto start = std::exchange(film->started, nullptr)) start();
  film->bench->later(film->everyMs, [film] { tick(film); });
}

void tick(const std::shared_ptr<Film>& film) {
  if (film->next >= film->frames) {
    finish(film);
    return;
  }
  take(film, film->next++, 0);
}

// The motion the film was asked to show, started right after its first frame.
void startMotion(BenchHost& host, const std::string& action) {
  using Flag = BenchHost::Flag;
  if (action == "peek") host.setFlag(Flag::peeking, true);
  else if (action == "unpeek") host.setFlag(Flag::peeking, false);
  else if (action == "fold") {
    host.setFlag(Flag::peeking, false);
    host.setFlag(Flag::folded, !host.flag(Flag::folded).value_or(false));
  } else if (action == "next") {
    // The tab after the current one is selected: the highlight slides there.
    auto tabs = host.tabs();
    auto active = host.activeTab();
    for (size_t i = 0; active && i + 1 < tabs.size(); ++i)
      if (tabs[i] == *active) {
        host.select(tabs[i + 1]);
        break;
      }
  } else if (action == "swipe") {
    // A swipe past the threshold towards the next space: the lists slide on and the space changes.
    host.swipeSpaces(-BenchFilm::swipeTravel, true);
  }
}

}  // namespace

void BenchFilm::film(Bench& bench, const json& request, const Reply& reply) {
  BenchHost* host = bench.host();
  GtkWindow* window = host->mainWindow();
  auto path = Bench::text(request, "path");
  if (!window || !gtk_window_get_child(window) || !path || path->empty()) {
    reply({{"error", "film needs something to do and a path"}});
    return;
  }
  auto film = std::make_shared<Film>();
  film->bench = &bench;
  film->host = host;
  film->frames = frames(request);
  film->everyMs = static_cast<unsigned>(std::lround(every(request) * 1000));
  film->width = std::min(regionWidth, static_cast<double>(gtk_widget_get_width(GTK_WIDGET(window))));
  film->path = *path;
  film->reply = reply;
  // The window's own views only: the pages are left out.
  for (WebKitWebView* view : BenchPicture::webViews(GTK_WIDGET(window))) {
    if (!gtk_widget_get_visible(GTK_WIDGET(view))) continue;
    film->hidden.push_back(WEBKIT_WEB_VIEW(g_object_ref(view)));
    gtk_widget_set_visible(GTK_WIDGET(view), FALSE);
  }
  // Hidden pages leave the window to lay out anew, and a window waiting for that draws nothing: frame 0 is
  // taken once it has.
  const std::string action = Bench::text(request, "action").value_or("");
  // Frame 0 shows the state before the motion.
  film->started = [bench = &bench, host, action] {
    if (bench->host() == host) startMotion(*host, action);
  };
  auto begin = [film] {
    film->start = Bench::now();
    tick(film);
  };
  if (film->hidden.empty()) begin();
  else afterNextPaint(GTK_WIDGET(window), begin);
}

}  // namespace tolva
