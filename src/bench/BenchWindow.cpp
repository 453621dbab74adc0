/*
 * Carries out the bench commands that act on the browser's windows, and the one that moves a tab
 * in the list. A resize runs over several turns of the main loop: a heap-allocated Walk passes
 * from one timer to the next, first through its sizes and then to the answer, which frees it. The
 * other commands work from the current list of toplevels, from X for window positions, and from
 * the application's menu bar for reopening the main window. Positions can be read and changed on
 * X11 only.
 */
#include "bench/BenchWindow.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "bench/Bench.h"
#include "bench/BenchHost.h"
#include "bench/BenchPicture.h"
#include "bench/BenchRoom.h"
#include "bench/BenchState.h"

// Xlib last: its macros clash with everything else.
#include <gdk/x11/gdkx.h>

using nlohmann::json;

namespace tolva {

// A missing "steps", or one that is not a whole number, gives 12. The result has to be at least 1,
// because step and answer both read from the list of sizes without checking that it has entries.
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

// The starting size is left out and the last entry is the target, as t is then exactly 1. From 100
// by 100 to 200 by 50 in 4 steps gives 125 by 88, 150 by 75, 175 by 63 and 200 by 50; halves round
// away from zero.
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

// The state of one resize under way. Just one pending timer holds it at a time, and answer deletes
// it at the end, so nothing else may keep a pointer to it.
struct Walk {
  // Expires with the bench; the reply is sent only while this is alive.
  std::weak_ptr<int> alive;
  GtkWindow* window;  // held until the reply
  std::vector<std::pair<int, int>> sizes;
  std::pair<int, int> extra;  // what the toolkit's default size holds beyond the window's own size
  // Index of the size to set next; step moves it on before it schedules itself again.
  size_t next = 0;
  BenchWindow::Reply reply;
  bool corrected = false;
};

// Runs 300 ms after the last size was set, and once more if a correction was needed. If the bench
// has gone, it sends no reply but still releases the window and the walk.
gboolean answer(gpointer data) {
  auto* walk = static_cast<Walk*>(data);
  if (!walk->alive.expired() && !walk->corrected) {
    // The toolkit's default size and the size the window shows can part by its edges; the last step
    // makes up what is missing once, so the window ends at the size asked for.
    walk->corrected = true;
    // The difference is added to the default size, not to the size shown. If 1000 was wanted, the
    // window shows 990 and its default width is 1000, the default becomes 1010.
    const auto [wantW, wantH] = walk->sizes.back();
    const int missingW = wantW - gtk_widget_get_width(GTK_WIDGET(walk->window));
    const int missingH = wantH - gtk_widget_get_height(GTK_WIDGET(walk->window));
    if (missingW != 0 || missingH != 0) {
      int defaultWidth = 0, defaultHeight = 0;
      gtk_window_get_default_size(walk->window, &defaultWidth, &defaultHeight);
      gtk_window_set_default_size(walk->window, std::max(defaultWidth + missingW, 1),
                                  std::max(defaultHeight + missingH, 1));
      // The walk lives on in this new timer, so the function must return here without reaching the
      // delete below.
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

// Sets one size and schedules the next 16 ms later. It is called directly for the first size and
// by a timer after that, so each run adds its own timer and removes the one it came from. Twelve
// steps take at least 176 ms, plus the 300 ms before the answer.
gboolean step(gpointer data) {
  auto* walk = static_cast<Walk*>(data);
  const auto [width, height] = walk->sizes[walk->next++];
  // A maximised window keeps its size; the walk sets the size of a window that is not.
  if (gtk_window_is_maximized(walk->window)) gtk_window_unmaximize(walk->window);
  // In GTK 4, setting the default size is also how a window already on screen is resized. A target
  // of 0 is raised to 1 before the edges are added.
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

// Missing or non-finite sizes are refused, while finite ones out of range are clamped. The reply
// comes later, from answer.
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
  // The walk takes its own reference to the window, so the window object outlives the timers even
  // if it is closed meanwhile.
  auto* walk = new Walk{bench.token(), GTK_WINDOW(g_object_ref(window)), BenchWindow::walk(from, to, readSteps(request)),
                        {0, 0}, 0, reply};
  // The default size counts the window's decoration edges too; the walk sets the size the window shows.
  int defaultWidth = 0, defaultHeight = 0;
  gtk_window_get_default_size(window, &defaultWidth, &defaultHeight);
  // A window showing 800 by 600 with a default size of 852 by 652 has 52 extra each way, so a step
  // to 1000 by 700 sets 1052 by 752. Where the default is not larger in both directions, or the
  // window has no width yet, nothing is added.
  if (defaultWidth > from.first && defaultHeight > from.second && from.first > 0)
    walk->extra = {defaultWidth - from.first, defaultHeight - from.second};
  step(walk);
}

}  // namespace tolva

namespace tolva {

namespace {

std::vector<std::string> kindsOf(const std::vector<GtkWindow*>& windows) {
  std::vector<std::string> out;
  for (GtkWindow* window : windows) out.push_back(BenchState::className(G_OBJECT_TYPE_NAME(window)));
  return out;
}

// Gives the window's box in the root window's coordinates, or nothing when it is not realized or
// not on X11.
std::optional<BenchWindow::Box> frameOf(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface || !GDK_IS_X11_SURFACE(surface) || !gtk_widget_get_realized(GTK_WIDGET(window))) return std::nullopt;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  Window child = 0;
  int x = 0, y = 0;
  // A window manager may put the window inside a frame of its own, which makes its X position
  // relative to that frame. Translating its origin to the root window gives the place on the
  // desktop.
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return BenchWindow::Box{x, y, gdk_surface_get_width(surface), gdk_surface_get_height(surface)};
}

// Without a display the list is empty, and onAScreen then finds no window to be on a screen.
std::vector<BenchWindow::Box> screens() {
  std::vector<BenchWindow::Box> out;
  GdkDisplay* display = gdk_display_get_default();
  GListModel* monitors = display ? gdk_display_get_monitors(display) : nullptr;
  const guint count = monitors ? g_list_model_get_n_items(monitors) : 0;
  for (guint i = 0; i < count; ++i) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    out.push_back({area.x, area.y, area.width, area.height});
    // The list model hands out a reference with each item; the list itself belongs to the display
    // and is not released.
    g_object_unref(monitor);
  }
  return out;
}

// Shown and on a screen. A window whose place X cannot tell (not realized, not X11) counts as on one
// while it is visible: Wayland gives a client no positions to check.
bool showsOnScreen(GtkWindow* window) {
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) return false;
  auto frame = frameOf(window);
  return !frame || BenchWindow::onAScreen(*frame, screens());
}

// Where a window put away by "pages" stood, to bring it back there.
constexpr const char* awayKey = "tolva-bench-away";

void moveWindow(GtkWindow* window, int x, int y) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  XMoveWindow(display, gdk_x11_surface_get_xid(surface), x, y);
  // Waits until the X server has processed the move instead of leaving it in Xlib's buffer, since
  // pages checks positions right afterwards.
  XSync(display, False);
}

// A window whose position cannot be read is left where it is, as there would be no place to bring
// it back to.
void putAway(GtkWindow* window) {
  auto frame = frameOf(window);
  if (!frame) return;
  // Only the first place is kept. If the window is put away again while it stands off screen, the
  // box must not be overwritten with that position. The window owns the box and frees it through
  // the destroy function.
  if (!g_object_get_data(G_OBJECT(window), awayKey))
    g_object_set_data_full(G_OBJECT(window), awayKey, new BenchWindow::Box(*frame),
                           [](gpointer data) { delete static_cast<BenchWindow::Box*>(data); });
  moveWindow(window, BenchRoom::offscreen, BenchRoom::offscreen);
}

void bringBack(GtkWindow* window) {
  if (auto* box = static_cast<BenchWindow::Box*>(g_object_get_data(G_OBJECT(window), awayKey))) {
    moveWindow(window, box->x, box->y);
    // Clearing the key deletes the box, so its position has to be used before this line. It also
    // lets the next putAway record a new place.
    g_object_set_data(G_OBJECT(window), awayKey, nullptr);
  }
  gtk_widget_set_visible(GTK_WIDGET(window), TRUE);
}

// The label of a menu model's item, or "".
std::string labelOf(GMenuModel* model, int index) {
  // The "s" format hands back a copy of the string, which must be freed here.
  gchar* label = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &label)) return "";
  std::string out = label;
  g_free(label);
  return out;
}

// The items of a menu with its sections opened up, in menu order: (model, index).
void itemsOf(GMenuModel* menu, std::vector<std::pair<GMenuModel*, int>>& out) {
  const int count = g_menu_model_get_n_items(menu);
  for (int i = 0; i < count; ++i) {
    if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
      // The section's items take the section's own place, which keeps the menu order. The list
      // holds bare pointers to the models, so the caller must keep the menu until it has read
      // them.
      itemsOf(section, out);
      g_object_unref(section);
      continue;
    }
    out.emplace_back(menu, i);
  }
}

}  // namespace

// The boxes must overlap by some area; touching edges do not count. On a screen 1920 wide starting
// at 0, a window at x 1919 is on it and one at 1920 is not.
bool BenchWindow::onAScreen(const Box& frame, const std::vector<Box>& screens) {
  for (const auto& screen : screens)
    if (frame.x < screen.x + screen.width && screen.x < frame.x + frame.width && frame.y < screen.y + screen.height &&
        screen.y < frame.y + frame.height)
      return true;
  return false;
}

// Only the id from the list is lowered, so the short one must come in lower case: "3fa9c01b" finds
// an id starting "3FA9C01B". If several ids share those eight characters, the first in the list
// wins.
std::optional<std::string> BenchWindow::tabByShortID(const std::string& shortID, const std::vector<std::string>& ids) {
  if (shortID.size() != 8) return std::nullopt;
  for (const auto& id : ids) {
    std::string head = id.substr(0, 8);
    for (char& c : head) c = static_cast<char>(g_ascii_tolower(c));
    if (head == shortID) return id;
  }
  return std::nullopt;
}

// Window and Dialog give ["Window", "Dialog"], and no kinds give []. The names are not escaped.
std::string BenchWindow::kindsList(const std::vector<std::string>& kinds) {
  std::string out = "[";
  for (size_t i = 0; i < kinds.size(); ++i) out += (i ? ", \"" : "\"") + kinds[i] + "\"";
  return out + "]";
}

// A main window without content, or one missing from the toplevels, counts as closed. It is then
// reopened through the menu item's own action, the way a user would do it.
void BenchWindow::window(Bench& bench, const json&, const Reply& reply) {
  GtkWindow* main = bench.host()->mainWindow();
  const auto windows = BenchWindow::toplevels();
  if (main && gtk_window_get_child(main) && std::find(windows.begin(), windows.end(), main) != windows.end()) {
    reply({{"window", "there"}});
    return;
  }
  // The Window menu's "Tolva" item, which opens the main window again.
  GApplication* app = g_application_get_default();
  GMenuModel* bar = app && GTK_IS_APPLICATION(app) ? gtk_application_get_menubar(GTK_APPLICATION(app)) : nullptr;
  GMenuModel* windowMenu = nullptr;
  for (int i = 0; bar && !windowMenu && i < g_menu_model_get_n_items(bar); ++i) {
    GMenuModel* submenu = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
    // The link comes with a reference. The matching submenu keeps it until its items have been
    // read, and the others give theirs back at once.
    if (submenu && labelOf(bar, i) == "Window") windowMenu = submenu;
    else if (submenu) g_object_unref(submenu);
  }
  std::vector<std::pair<GMenuModel*, int>> items;
  if (windowMenu) itemsOf(windowMenu, items);
  json titles = json::array();
  std::string action;
  GVariant* target = nullptr;
  for (const auto& [model, index] : items) {
    const std::string title = labelOf(model, index);
    titles.push_back(title);
    // The first item with this label that has an action is taken. The loop still runs to the end,
    // so that the error reply can list the titles of the whole menu.
    if (!action.empty() || title != "Tolva") continue;
    gchar* name = nullptr;
    if (g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_ACTION, "s", &name)) {
      action = name;
      g_free(name);
      target = g_menu_model_get_item_attribute_value(model, index, G_MENU_ATTRIBUTE_TARGET, nullptr);
    }
  }
  // Only now may the menu go, since the items above point into it.
  if (windowMenu) g_object_unref(windowMenu);
  // Only actions of the application can be activated on it, and their names there lack the prefix:
  // "app.show" is run as "show". An empty action, which is also what a missing application leads
  // to, is refused here too, so app is not null below.
  if (action.rfind("app.", 0) != 0) {
    if (target) g_variant_unref(target);
    reply({{"error", "no Tolva item in the Window menu"}, {"items", titles}});
    return;
  }
  g_action_group_activate_action(G_ACTION_GROUP(app), action.substr(4).c_str(), target);
  if (target) g_variant_unref(target);
  // The window gets a second to appear, and the reply then names the kinds of toplevels there are
  // at that moment.
  bench.later(1000, [reply] { reply({{"window", kindsOf(BenchWindow::toplevels())}, {"hidden", false}}); });
}

// Turning pages on moves the windows off the screens rather than hiding them, so they stay visible
// to the toolkit. A missing "on" counts as off.
void BenchWindow::pages(Bench& bench, const json& request, const Reply& reply) {
  GtkWindow* main = bench.host()->mainWindow();
  if (!main) {
    reply({{"error", "pages only works on a --test run"}});
    return;
  }
  if (!Bench::boolean(request, "on").value_or(false)) {
    bringBack(main);
    reply({{"pages", false}});
    return;
  }
  GtkWindow* room = bench.room().window();
  putAway(main);
  for (GtkWindow* window : BenchWindow::toplevels())
    if (window != room && showsOnScreen(window)) putAway(window);
  // The positions are read again to see whether the moves took effect. The room's window is
  // checked here too, though it was not moved. A visible window whose position cannot be read
  // counts as showing, so it leads to the error.
  std::vector<GtkWindow*> shown;
  for (GtkWindow* window : BenchWindow::toplevels())
    if (showsOnScreen(window)) shown.push_back(window);
  if (!shown.empty()) {
    reply({{"error", "a window would have shown: " + kindsList(kindsOf(shown))}});
    return;
  }
  reply({{"pages", true}});
}

// Moves the tab with the given short id to an index in the host's list. The index must be a JSON
// integer, so 2.0 is refused.
void BenchWindow::place(Bench& bench, const json& request, const Reply& reply) {
  const std::string refusal = "place needs a tab id and an index";
  auto shortID = Bench::text(request, "id");
  auto to = request.find("to");
  if (!shortID || to == request.end() || !to->is_number_integer()) {
    reply({{"error", refusal}});
    return;
  }
  BenchHost* host = bench.host();
  auto id = tabByShortID(*shortID, host->tabs());
  if (!id) {
    reply({{"error", refusal}});
    return;
  }
  const auto wanted = to->get<std::int64_t>();
  // An index beyond what an int holds cannot name a place in the list.
  if (wanted >= 0 && wanted < static_cast<std::int64_t>(host->tabs().size())) host->moveTab(*id, static_cast<int>(wanted));
  // The list is read again after the move, so the reply tells where the tab really is. With three
  // tabs, index 3 moves nothing and the reply gives the tab's present place; -1 means it is no
  // longer in the list.
  const auto tabs = host->tabs();
  auto at = std::find(tabs.begin(), tabs.end(), *id);
  reply({{"at", at == tabs.end() ? -1 : static_cast<int>(at - tabs.begin())}});
}

// The pointers are borrowed and hold no reference, so use them at once and fetch the list anew
// after the main loop has run.
std::vector<GtkWindow*> BenchWindow::toplevels() {
  std::vector<GtkWindow*> out;
  GListModel* list = gtk_window_get_toplevels();
  const guint count = g_list_model_get_n_items(list);
  for (guint i = 0; i < count; ++i) {
    auto* window = static_cast<GtkWindow*>(g_list_model_get_item(list, i));
    out.push_back(window);
    g_object_unref(window);  // the list keeps it
  }
  return out;
}

}  // namespace tolva
