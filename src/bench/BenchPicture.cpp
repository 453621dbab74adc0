/*
 * Makes a PNG of the window by stacking textures: the window as GTK renders it, WebKit's own
 * snapshots of its web views, and the widgets painted above those views. A request waits for panel
 * motion and the next paint, then either the current page or all the shown web views are chosen.
 * The snapshots run asynchronously, and the last one to finish triggers the composing, the writing
 * and the reply. A page picture renders its window and upper widgets first and then waits for the
 * page to load and settle. One shared job carries the state through these steps and stays alive
 * through the callbacks that hold it.
 */
#include "bench/BenchPicture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "bench/AfterPaint.h"
#include "bench/Bench.h"
#include "bench/BenchHost.h"

using nlohmann::json;

namespace tolva {

namespace {

struct Snap {
  WebKitWebView* view;  // referenced
  graphene_rect_t at;   // in the window
  // Stays null until the snapshot arrives, and after a failed one; composing then skips this view.
  GdkTexture* texture = nullptr;
};

// One picture on its way: the window, the web views being snapshotted, the request's keys.
struct Job {
  std::weak_ptr<int> alive;
  GtkWindow* window = nullptr;  // referenced
  // Null for a picture of the whole window, which is rendered only when the snapshots are in.
  GdkTexture* chrome = nullptr;  // the window drawn before the wait (page picture)
  std::vector<Snap> snaps;
  // What the window draws over its web views (the address capsule, notices, panels), drawn again over
  // the snapshots in the same order.
  std::vector<std::pair<GdkTexture*, graphene_rect_t>> layers;
  // Snapshots still under way. The callback that brings this to zero composes the picture.
  std::size_t pending = 0;
  std::string path;
  bool replace = false;
  bool page = false;
  double settle = 3.0;
  // Loading checks left, counted down by settlePage: 80 checks of 0.25 s allow about 20 seconds.
  int checks = 80;
  BenchPicture::Reply reply;

  // Runs when the last holder lets go, so the early returns in compose need no release code for
  // what the job holds. A snap has no destructor of its own, which is why its view and texture are
  // released here.
  ~Job() {
    for (auto& snap : snaps) {
      if (snap.texture) g_object_unref(snap.texture);
      g_object_unref(snap.view);
    }
    for (auto& layer : layers) g_object_unref(layer.first);
    if (chrome) g_object_unref(chrome);
    if (window) g_object_unref(window);
  }
};

// Mapped, of some size, and not (nearly) transparent through itself or a container: a popup's page made
// ahead waits drawn in a corner at an alpha no eye sees.
bool shown(GtkWidget* view) {
  double opacity = 1.0;
  // Opacities multiply up the tree: a view at 0.1 inside a container at 0.05 comes out at 0.005
  // and counts as not shown.
  for (GtkWidget* w = view; w; w = gtk_widget_get_parent(w)) opacity *= gtk_widget_get_opacity(w);
  return gtk_widget_get_mapped(view) && opacity > 0.01 && gtk_widget_get_width(view) > 0 &&
         gtk_widget_get_height(view) > 0;
}

// True for a snapshotted view and for any container around one. Such a widget must not become a
// layer, since its rendering would be laid over the snapshots and cover them.
bool holdsAny(GtkWidget* widget, const std::vector<Snap>& snaps) {
  for (const auto& snap : snaps)
    if (GTK_WIDGET(snap.view) == widget || gtk_widget_is_ancestor(GTK_WIDGET(snap.view), widget)) return true;
  return false;
}

// Renders every widget the window paints after a snapshotted web view and over its area: the later
// siblings of the view and of each of its ancestors. Popovers are windows of their own and stay out.
void renderLayers(Job& job) {
  GtkWidget* window = GTK_WIDGET(job.window);
  std::vector<GtkWidget*> taken;
  for (const auto& snap : job.snaps) {
    // Climbs from the view to the window. At each level the later siblings are the ones GTK paints
    // on top by default, so an overlay beside the view's container is found as well as one beside
    // the view itself.
    for (GtkWidget* at = GTK_WIDGET(snap.view); at && at != window; at = gtk_widget_get_parent(at)) {
      for (GtkWidget* over = gtk_widget_get_next_sibling(at); over; over = gtk_widget_get_next_sibling(over)) {
        graphene_rect_t bounds, common;
        // A widget that does not overlap the view is already right in the window's own rendering.
        // One that overlaps two views is taken once, because drawing a translucent panel twice
        // would make it denser.
        if (GTK_IS_NATIVE(over) || !shown(over) || holdsAny(over, job.snaps) ||
            std::find(taken.begin(), taken.end(), over) != taken.end() ||
            !gtk_widget_compute_bounds(over, window, &bounds) ||
            !graphene_rect_intersection(&bounds, &snap.at, &common))
          continue;
        taken.push_back(over);
        if (GdkTexture* texture = BenchPicture::render(over)) job.layers.emplace_back(texture, bounds);
      }
    }
  }
}

void compose(std::shared_ptr<Job> job) {
  GtkWidget* frame = GTK_WIDGET(job->window);
  // Both branches yield a reference owned here, so the release below is right for either; the job
  // keeps its own reference to an early chrome.
  GdkTexture* chrome = job->chrome ? GDK_TEXTURE(g_object_ref(job->chrome)) : BenchPicture::render(frame);
  // With an early chrome the layers were rendered along with it in draw, and collecting them again
  // would double them.
  if (!job->chrome) renderLayers(*job);
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(job->window));
  if (!chrome || !renderer) {
    if (chrome) g_object_unref(chrome);
    job->reply({{"error", "nothing drawn"}});
    return;
  }
  // The window is rendered at one pixel per widget unit, so a window of 1200 by 800 gives a
  // texture of that size, and the views' rectangles, measured in the window, can be used here
  // unchanged.
  const float width = static_cast<float>(gdk_texture_get_width(chrome));
  const float height = static_cast<float>(gdk_texture_get_height(chrome));
  GtkSnapshot* snapshot = gtk_snapshot_new();
  graphene_rect_t whole = GRAPHENE_RECT_INIT(0, 0, width, height);
  gtk_snapshot_append_texture(snapshot, chrome, &whole);
  // The order of appending is the order of painting: the window at the bottom, then the page
  // snapshots, then the widgets that belong above them.
  for (auto& snap : job->snaps)
    if (snap.texture) gtk_snapshot_append_texture(snapshot, snap.texture, &snap.at);
  for (auto& layer : job->layers) gtk_snapshot_append_texture(snapshot, layer.first, &layer.second);
  g_object_unref(chrome);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  GdkTexture* picture = node ? gsk_renderer_render_texture(renderer, node, &whole) : nullptr;
  if (node) gsk_render_node_unref(node);
  if (!picture) {
    job->reply({{"error", "nothing drawn"}});
    return;
  }
  auto problem = BenchPicture::writePNG(picture, job->path, job->replace);
  const int pixelsWide = gdk_texture_get_width(picture), pixelsHigh = gdk_texture_get_height(picture);
  g_object_unref(picture);
  if (problem) {
    job->reply({{"error", *problem}});
    return;
  }
  // "points" is measured now, while the chrome of a page picture dates from before the wait, so
  // the two sizes can differ if the window was resized meanwhile.
  json reply = {{"saved", job->path},
                {"pixels", {pixelsWide, pixelsHigh}},
                {"points", {gtk_widget_get_width(frame), gtk_widget_get_height(frame)}},
                {"lights", BenchPicture::lightsReport(job->window)}};
  // The page's place as x, y, width and height, with fractions dropped, in the coordinates of the
  // picture.
  if (job->page && !job->snaps.empty()) {
    const auto& r = job->snaps.front().at;
    reply["page"] = {static_cast<int>(r.origin.x), static_cast<int>(r.origin.y), static_cast<int>(r.size.width),
                     static_cast<int>(r.size.height)};
  }
  job->reply(reply);
}

void snapshotAll(std::shared_ptr<Job> job) {
  // Without web views no callback would ever come to compose the picture, so it is done at once.
  if (job->snaps.empty()) {
    compose(job);
    return;
  }
  // Set to the full number before the first request, so that no early callback can take the count
  // for finished.
  job->pending = job->snaps.size();
  for (std::size_t i = 0; i < job->snaps.size(); ++i) {
    // Each request owns a context of its own, which keeps the job alive and says which snap the
    // texture belongs to.
    struct Ctx {
      std::shared_ptr<Job> job;
      std::size_t index;
    };
    webkit_web_view_get_snapshot(
        job->snaps[i].view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(data));
          GError* error = nullptr;
          // A failed snapshot leaves that view as the renderer drew it.
          ctx->job->snaps[ctx->index].texture =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (error) g_error_free(error);
          // A failed snapshot counts down too, otherwise the request would never be answered.
          if (--ctx->job->pending == 0) compose(ctx->job);
        },
        new Ctx{job, i});
  }
}

// Waits for the page to stop loading (0.25 s checks, at most 80), then gives it "settle" seconds.
void settlePage(std::shared_ptr<Job> job) {
  WebKitWebView* view = job->snaps.front().view;
  // The count falls only while the page is loading. When it is used up, the picture goes ahead
  // with the page as it is.
  if (webkit_web_view_is_loading(view) && job->checks-- > 0) {
    // GLib carries only a plain pointer, so the shared pointer itself is put on the heap. The
    // destroy function deletes it when the source goes, and with it this wait's hold on the job.
    auto* held = new std::shared_ptr<Job>(job);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 250,
        [](gpointer data) -> gboolean {
          settlePage(*static_cast<std::shared_ptr<Job>*>(data));
          return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); });
    return;
  }
  // Even a settle time of 0 goes through the main loop once; the default of 3.0 becomes 3000 ms.
  auto* held = new std::shared_ptr<Job>(job);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(job->settle * 1000.0),
      [](gpointer data) -> gboolean {
        snapshotAll(*static_cast<std::shared_ptr<Job>*>(data));
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); });
}

}  // namespace

std::optional<std::string> BenchPicture::refusedPath(const std::string& path) {
  // C file calls stop at a NUL, so "/tmp/a" followed by a NUL and more text would quietly name
  // "/tmp/a".
  if (path.find('\0') != std::string::npos) return std::string("the path holds a NUL character");
  if (path.empty() || path.front() != '/') return std::string("the path must be absolute");
  return std::nullopt;
}

// None means the file is written; otherwise the text says what failed. The texture stays the
// caller's.
std::optional<std::string> BenchPicture::writePNG(GdkTexture* texture, const std::string& path, bool replace) {
  GBytes* bytes = gdk_texture_save_to_png_bytes(texture);
  if (!bytes) return std::string("the picture could not be encoded");
  gsize size = 0;
  const auto* data = static_cast<const gchar*>(g_bytes_get_data(bytes, &size));
  // Without replacing, the picture goes to a fresh temp file first and is then linked into place: a
  // link never replaces what is there.
  std::string target = path;
  // The temp file sits in the target's own folder because a hard link cannot cross file systems.
  // For "/tmp/a.png" it is named "a.png." and six characters that g_mkstemp_full fills in, so the
  // name is copied only after that call.
  if (!replace) {
    char* folder = g_path_get_dirname(path.c_str());
    char* base = g_path_get_basename(path.c_str());
    std::string pattern = std::string(base) + ".XXXXXX";
    char* temp = g_build_filename(folder, pattern.c_str(), nullptr);
    g_free(folder);
    g_free(base);
    int fd = g_mkstemp_full(temp, O_WRONLY | O_CLOEXEC, 0600);
    target = temp;
    g_free(temp);
    if (fd < 0) {
      g_bytes_unref(bytes);
      return std::string(g_strerror(errno));
    }
    ::close(fd);
  }
  GError* error = nullptr;
  // The consistent mode writes beside the target and renames, so a reader finds either the old
  // content or the complete picture. The file is readable and writable by its owner only.
  const gboolean ok = g_file_set_contents_full(target.c_str(), data, static_cast<gssize>(size),
                                               G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error);
  g_bytes_unref(bytes);
  std::optional<std::string> problem;
  if (!ok) problem = error && error->message ? error->message : "the picture could not be written";
  if (error) g_error_free(error);
  // The link fails if the name is taken, even when it was taken a moment ago, so no separate check
  // for the file is needed. The temp name is then removed in every case; after a successful link
  // the picture lives on under the asked path.
  if (!replace) {
    if (!problem && ::link(target.c_str(), path.c_str()) != 0)
      problem = errno == EEXIST ? std::string("a file is already there (ask with \"replace\": true)")
                                : std::string(g_strerror(errno));
    ::unlink(target.c_str());
  }
  return problem;
}

// Gives a new texture that the caller must release, or null when the widget has no renderer, no
// size or nothing to draw.
GdkTexture* BenchPicture::render(GtkWidget* widget) {
  GtkNative* native = widget ? gtk_widget_get_native(widget) : nullptr;
  GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
  const int width = widget ? gtk_widget_get_width(widget) : 0, height = widget ? gtk_widget_get_height(widget) : 0;
  if (!renderer || width <= 0 || height <= 0) return nullptr;
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  g_object_unref(paintable);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (!node) return nullptr;
  graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
  gsk_render_node_unref(node);
  return texture;
}

// Draws the whole widget but renders only the given rectangle of it, in the widget's coordinates.
// With x 100, y 50, width 200 and height 80 the texture is 200 by 80 and its top left pixel is the
// widget's point 100, 50.
GdkTexture* BenchPicture::renderRegion(GtkWidget* widget, double x, double y, double width, double height) {
  GtkNative* native = widget ? gtk_widget_get_native(widget) : nullptr;
  GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
  const int shownWidth = widget ? gtk_widget_get_width(widget) : 0, shownHeight = widget ? gtk_widget_get_height(widget) : 0;
  if (!renderer || shownWidth <= 0 || shownHeight <= 0 || width < 1 || height < 1) return nullptr;
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, shownWidth, shownHeight);
  g_object_unref(paintable);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (!node) return nullptr;
  graphene_rect_t viewport =
      GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
  gsk_render_node_unref(node);
  return texture;
}

// Keeps the proportions: a texture of 1600 by 900 asked at width 800 has the ratio 0.5 and becomes
// 800 by 450. The lower bound of 1 saves very flat pictures, whose height would round to 0. The
// result is a new texture, and the given one is not released.
GdkTexture* BenchPicture::scaled(GdkTexture* texture, double width) {
  GdkPixbuf* source = gdk_pixbuf_get_from_texture(texture);
  if (!source) return nullptr;
  const int w = std::max(1, static_cast<int>(std::lround(width)));
  const double ratio = width / gdk_pixbuf_get_width(source);
  const int h = std::max(1, static_cast<int>(std::lround(gdk_pixbuf_get_height(source) * ratio)));
  GdkPixbuf* smaller = gdk_pixbuf_scale_simple(source, w, h, GDK_INTERP_BILINEAR);
  g_object_unref(source);
  if (!smaller) return nullptr;
  GdkTexture* out = gdk_texture_new_for_pixbuf(smaller);
  g_object_unref(smaller);
  return out;
}

// True when all pixels are equal, whatever their colour, so an evenly white page is as blank as a
// transparent one.
bool BenchPicture::blank(GdkTexture* texture) {
  const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
  std::vector<guint32> pixels(static_cast<std::size_t>(w) * h);
  gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), static_cast<gsize>(w) * 4);
  return std::all_of(pixels.begin(), pixels.end(), [&](guint32 p) { return p == pixels.front(); });
}

// Collects in tree order and does not look inside a web view. The pointers carry no reference, so
// a caller that keeps one past the current step must take its own, as draw does.
std::vector<WebKitWebView*> BenchPicture::webViews(GtkWidget* root) {
  std::vector<WebKitWebView*> out;
  if (!root) return out;
  if (WEBKIT_IS_WEB_VIEW(root)) {
    out.push_back(WEBKIT_WEB_VIEW(root));
    return out;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
    auto below = webViews(child);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

namespace {

void findButtons(GtkWidget* widget, GtkWidget* found[3]) {
  static const char* names[3] = {"close", "minimize", "maximize"};
  if (GTK_IS_BUTTON(widget)) {
    // The first button found for a name stays, also across calls with the same array. The slots
    // fix the order close, minimize, maximize, wherever the buttons stand in the window.
    for (int i = 0; i < 3; ++i)
      if (!found[i] && gtk_widget_has_css_class(widget, names[i])) found[i] = widget;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    findButtons(child, found);
}

// Goes on below a match, so a nested box is listed as well; findButtons then meets the same
// buttons again and keeps its first finds.
void findControls(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  if (GTK_IS_WINDOW_CONTROLS(widget) || gtk_widget_has_css_class(widget, "tolva-lights")) out.push_back(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    findControls(child, out);
}

}  // namespace

json BenchPicture::lightsReport(GtkWindow* window) {
  json out = json::array();
  if (!window) return out;
  std::vector<GtkWidget*> controls;
  findControls(GTK_WIDGET(window), controls);
  GtkWidget* found[3] = {nullptr, nullptr, nullptr};
  for (GtkWidget* box : controls) findButtons(box, found);
  // Each entry is the button's left edge and vertical middle: a button at x 12, y 8 with height 16
  // gives 12 and 16. A missing or unmapped button is left out, so an entry's position does not
  // tell which button it is.
  for (GtkWidget* button : found) {
    graphene_rect_t bounds;
    if (!button || !gtk_widget_get_mapped(button) || !gtk_widget_compute_bounds(button, GTK_WIDGET(window), &bounds))
      continue;
    out.push_back({static_cast<long>(std::lround(bounds.origin.x)),
                   static_cast<long>(std::lround(bounds.origin.y + bounds.size.height / 2))});
  }
  return out;
}

void BenchPicture::picture(Bench& bench, const json& request, const Reply& reply) {
  auto path = Bench::text(request, "path");
  // A bad path is refused before any waiting. A missing or empty one passes through here and is
  // answered by draw.
  if (path && !path->empty()) {
    if (auto refused = refusedPath(*path)) {
      reply({{"error", *refused}});
      return;
    }
  }
  // Drawn once the window has laid out and painted what was asked of it just before, and the panels
  // coming or going have arrived (for two seconds at most).
  GtkWindow* main = bench.host()->mainWindow();
  // A leaving panel has arrived at 0 and a coming one at 1, so a coming panel at 0.6 still holds
  // the picture back.
  auto settled = [&bench] {
    for (const auto& panel : bench.host()->interfaceMotion().panels)
      if (panel.leaving ? panel.now > 0 : panel.now < 1) return false;
    return true;
  };
  // The token is tested again after the paint because the bench may be gone by then, and its
  // reference must not be used. In that case no reply is sent.
  auto paint = [&bench, request, reply, main, alive = bench.token()] {
    if (alive.expired()) return;
    afterNextPaint(main ? GTK_WIDGET(main) : nullptr, [&bench, request, reply, alive] {
      if (!alive.expired()) draw(bench, request, reply);
    });
  };
  if (settled()) {
    paint();
    return;
  }
  const gint64 giveUp = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  auto look = std::make_shared<std::function<void()>>();
  // Each wait holds the look; the look holds itself only weakly, so it goes with the last wait.
  *look = [&bench, settled, paint, giveUp, self = std::weak_ptr<std::function<void()>>(look), alive = bench.token()] {
    if (alive.expired()) return;
    // Looks about every 16 ms. After two seconds the picture is drawn even if a panel is still
    // moving.
    if (settled() || g_get_monotonic_time() > giveUp) {
      paint();
      return;
    }
    if (auto again = self.lock()) bench.later(16, [again] { (*again)(); });
  };
  bench.later(16, [look] { (*look)(); });
}

void BenchPicture::draw(Bench& bench, const json& request, const Reply& reply) {
  GtkWindow* window = bench.host()->mainWindow();
  auto path = Bench::text(request, "path");
  if (!window || !path || path->empty()) {
    reply({{"error", "picture needs a path"}});
    return;
  }
  auto job = std::make_shared<Job>();
  job->replace = Bench::boolean(request, "replace").value_or(false);
  job->alive = bench.token();
  job->window = GTK_WINDOW(g_object_ref(window));
  job->path = *path;
  job->reply = reply;
  double settle = Bench::number(request, "settle").value_or(3.0);
  // A settle time of 90 becomes 60 and a negative one 0; a value that is not finite falls back to
  // 3.
  job->settle = std::isfinite(settle) ? std::clamp(settle, 0.0, 60.0) : 3.0;

  BenchHost* host = bench.host();
  const bool wantsPage = Bench::boolean(request, "page").value_or(true);
  auto current = host->activeTab();
  auto state = current ? host->tab(*current) : std::nullopt;
  WebKitWebView* page = current ? host->builtPage(*current) : nullptr;
  graphene_rect_t at;
  // The bounds come last, so "at" is filled exactly when all the conditions hold. If any of them
  // fails, the request is not refused but becomes a picture of the whole window.
  const bool pagePicture = wantsPage && state && !state->address.empty() && page &&
                           gtk_widget_get_root(GTK_WIDGET(page)) == GTK_ROOT(window) && shown(GTK_WIDGET(page)) &&
                           gtk_widget_compute_bounds(GTK_WIDGET(page), GTK_WIDGET(window), &at);
  if (!pagePicture) {
    for (WebKitWebView* view : webViews(GTK_WIDGET(window))) {
      graphene_rect_t bounds;
      if (!shown(GTK_WIDGET(view)) || !gtk_widget_compute_bounds(GTK_WIDGET(view), GTK_WIDGET(window), &bounds))
        continue;
      // The job's own reference keeps the view alive until its snapshot has come back.
      job->snaps.push_back({WEBKIT_WEB_VIEW(g_object_ref(view)), bounds});
    }
    snapshotAll(job);
    return;
  }
  // The chrome is drawn now; the page is snapshotted once it has settled.
  job->page = true;
  job->chrome = render(GTK_WIDGET(window));
  if (!job->chrome) {
    reply({{"error", "nothing drawn"}});
    return;
  }
  // The snap must be in the job before the layers are rendered, since renderLayers starts from the
  // snaps and would find nothing without it.
  job->snaps.push_back({WEBKIT_WEB_VIEW(g_object_ref(page)), at});
  renderLayers(*job);
  auto* held = new std::shared_ptr<Job>(job);
  // The loading state is first looked at after half a second, so a load that begins within that
  // time is still waited for.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 500,
      [](gpointer data) -> gboolean {
        settlePage(*static_cast<std::shared_ptr<Job>*>(data));
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); });
}

}  // namespace tolva
