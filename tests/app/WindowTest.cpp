/*
 * Runs the real application, stage and little windows on a display and skips those cases where
 * there is none. The cases that need the application go through start() and stop(), which share
 * one instance and its window across the process, so state set on it carries over to later cases.
 * Main loop work such as page loads, drawing and child exits is waited for with
 * TestLoop::runUntil, which polls a condition up to a limit in seconds. Page content is checked by
 * rendering the window to a texture and counting pixels.
 */
#include <gtest/gtest.h>
#include "TolvaPaths.h"

#include <gtkmm.h>
#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <map>
#include <set>

#include "OwnProbe.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "app/TolvaApp.h"
#include "browser/MenuCommands.h"
#include "core/Clock.h"
#include "core/Storage.h"
#include "pages/LoadFailure.h"
#include "window/LittleWindow.h"
#include "window/MainWindow.h"
#include "window/Stage.h"

namespace tolva {
namespace {

// A display is needed; gtkmm's own wrappers are set up here for cases that make widgets without an app.
bool haveDisplay() {
  // Either an X11 or a Wayland display will do.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
  Gtk::init_gtkmm_internals();
  return true;
}

// The window is a borrowed pointer that stop() does not free. It can be null if no window came up
// in time, so cases assert on it first.
struct Started {
  Glib::RefPtr<TolvaApp> app;
  MainWindow* window = nullptr;
};

// One application per process: its bus name stays taken for the life of the process.
Started start(std::function<void(MainWindow&)> made = nullptr) {
  test::ownProbe();
  static Glib::RefPtr<TolvaApp> shared;
  Started s;
  // Only the first call in the process creates and registers the application; later calls reuse
  // it.
  if (!shared) {
    shared = TolvaApp::create(Clock::main());
    shared->register_application();
  }
  s.app = shared;
  // Set before activate(), which is where a window may be made. Each start replaces the callback,
  // so one that captured an earlier case's locals is not kept.
  s.app->windowMade = std::move(made);
  s.app->activate();
  // Activation can return before the window has been laid out, so wait until it has a width. The
  // result is not checked here.
  test::TestLoop::runUntil([&] { return s.app->window() && s.app->window()->get_width() > 0; }, 10);
  s.window = s.app->window();
  return s;
}

// The window stays for the next case of the same process; the process ends it.
void stop(Started& s) {
  // Takes the hosted page out so the next case finds the stage empty, then lets the loop handle
  // the removal.
  if (s.window) s.window->stage().host(nullptr);
  test::TestLoop::spin(0.1);
}

// Walks a menu model and collects every item's action with its accelerator.
void collect(const Glib::RefPtr<Gio::MenuModel>& model, std::map<std::string, std::string>& out) {
  for (int i = 0; i < model->get_n_items(); ++i) {
    char* action = nullptr;
    // The attribute comes back as a newly allocated string, hence the g_free calls. accel stays
    // null when an item has no shortcut, and is stored as an empty string.
    if (g_menu_model_get_item_attribute(model->gobj(), i, "action", "s", &action)) {
      char* accel = nullptr;
      g_menu_model_get_item_attribute(model->gobj(), i, "accel", "s", &accel);
      out[action] = accel ? accel : "";
      g_free(accel);
      g_free(action);
    }
    // Submenus and sections hang off an item as links and not as attributes, so items grouped in a
    // section would be missed without this recursion.
    for (auto link : {Gio::MenuModel::Link::SUBMENU, Gio::MenuModel::Link::SECTION})
      if (auto child = model->get_item_link(i, link)) collect(child, out);
  }
}

TEST(TolvaApp, OneWindowOfTheDefaultSizeWithTheWholeMenuBar) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display";
  auto s = start();
  ASSERT_NE(s.window, nullptr);
  EXPECT_FALSE(s.app->is_remote());
  int w = 0, h = 0;
  s.window->get_default_size(w, h);
  EXPECT_EQ(w, 1180);
  EXPECT_EQ(h, 780);
  // The size request is the smallest size the window accepts, apart from the default size above.
  s.window->get_size_request(w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 420);
  s.app->activate();
  s.app->activate();
  EXPECT_EQ(s.app->get_windows().size(), 1u) << "activating again brings the same window back";

  ASSERT_NE(s.window->menuBar(), nullptr);
  std::map<std::string, std::string> items;
  collect(s.app->get_menubar(), items);
  for (const auto& menu : MenuCommands::menus())
    for (const auto& item : menu.items) {
      if (item.action.empty()) continue;
      if (item.command == Command::changeLetter || item.command == Command::unpinTab ||
          item.command == Command::pinTab)
        continue;  // present only with a current tab
      // The model stores actions with their group, so "print" in the table is "app.print" here.
      auto found = items.find("app." + item.action);
      ASSERT_NE(found, items.end()) << item.title;
      EXPECT_EQ(found->second, item.accel) << item.title;
      // The accelerator in the model is only what the menu shows; the one set on the application
      // is what reacts to keys. Both have to agree with the table.
      if (!item.accel.empty()) {
        auto accels = s.app->get_accels_for_action("app." + item.action);
        ASSERT_EQ(accels.size(), 1u) << item.title;
        guint key1 = 0, key2 = 0;
        GdkModifierType mods1{}, mods2{};
        // Both are parsed and compared as key and modifiers, since GTK may spell the same shortcut
        // differently from the table.
        gtk_accelerator_parse(accels[0].c_str(), &key1, &mods1);
        gtk_accelerator_parse(item.accel.c_str(), &key2, &mods2);
        EXPECT_TRUE(key1 == key2 && mods1 == mods2) << item.title;
      }
    }
  // Enabled states follow the browser.
  EXPECT_FALSE(s.app->action("print")->get_enabled()) << "no current tab";
  // The state has a current tab that is not pinned, so pin-tab must appear and unpin-tab must not.
  // The function captures nothing, so it stays valid on the shared application after this case
  // ends.
  s.app->menuState = [] {
    MenuState m;
    m.hasCurrent = true;
    m.tabCount = 2;
    return m;
  };
  // Replacing menuState does nothing visible by itself; the actions are brought up to date here.
  s.app->refreshMenus();
  EXPECT_TRUE(s.app->action("print")->get_enabled());
  EXPECT_TRUE(s.app->lookup_action("pin-tab")) << "pin present with a current tab";
  EXPECT_FALSE(s.app->lookup_action("unpin-tab"));
  stop(s);
}

TEST(TolvaApp, LinkFromAnotherInvocationOpensInTheRunningOne) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display";
  std::vector<std::string> opened;
  auto s = start([&](MainWindow&) {});
  Links::Target target;
  target.openExternal = [&](const std::string& url) { opened.push_back(url); };
  s.app->links().install(target);

  // The first entry is the program's own name. The mail link comes ahead of the others to show
  // that a refused link does not stop those after it.
  std::vector<std::string> argv = {TOLVA_TOLVA_EXE, "mailto:someone@example.test", "file:///tmp/page.html",
                                   "https://example.test/path?q=1"};
  Glib::Pid pid = 0;
  // Without DO_NOT_REAP_CHILD, GLib would reap the child itself and the watch below could not
  // report its exit status.
  Glib::spawn_async("", argv, Glib::SpawnFlags::DO_NOT_REAP_CHILD, {}, &pid);
  int exitStatus = -1;
  bool exited = false;
  Glib::signal_child_watch().connect([&](Glib::Pid, int status) {
    exitStatus = status;
    exited = true;
  }, pid);
  // The exit and the links arrive by separate routes and in no fixed order, so both are waited
  // for. Two links are expected from three arguments.
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return exited && opened.size() == 2; }, 20));
  EXPECT_EQ(exitStatus, 0) << "the second invocation hands over and ends";
  // Web links and files open; other schemes are not taken.
  EXPECT_EQ(opened, (std::vector<std::string>{"file:///tmp/page.html", "https://example.test/path?q=1"}));
  EXPECT_EQ(s.app->get_windows().size(), 1u);
  stop(s);
}

// A web view standing in for a tab's page: the failure page is laid over it as the tab reports.
struct FailingPage {
  // A new widget starts with a floating reference. Sinking it gives this struct a reference of its
  // own, so the view outlives its time in the stage and the unref in the destructor is balanced.
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
  std::optional<LoadFailure> failure;
  ~FailingPage() { g_object_unref(view); }
};

void onFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  // The code and address are copied out because the error and the string belong to the signal and
  // do not outlast it.
  static_cast<FailingPage*>(data)->failure = LoadFailure{error->code, std::string(uri)};
}

TEST(Stage, RefusedConnectionShowsTheFailurePageWithRetryAndEdit) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display";
  // A port that was free a moment ago refuses the connection.
  unsigned port;
  {
    test::TestServer closed;
    port = closed.port();
  }
  Gtk::Window window;
  window.set_default_size(800, 600);
  Stage stage;
  window.set_child(stage);
  FailingPage page;
  g_signal_connect(page.view, "load-failed", G_CALLBACK(onFailed), &page);
  stage.host(Glib::wrap(GTK_WIDGET(page.view)));
  window.present();
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/lost";
  webkit_web_view_load_uri(page.view, url.c_str());
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return page.failure.has_value(); }, 20));
  LoadFailure f = *page.failure;
  // No tab is at work here, so the test itself passes on what the signal recorded.
  stage.setFailure(FailurePage::Failure{f.title(), f.detail(), f.code, f.url});
  ASSERT_NE(stage.trouble(), nullptr);
  // The address line shows just the host, without the port or the "/lost" path of the address that
  // failed.
  EXPECT_EQ(stage.trouble()->addressText(), "127.0.0.1");
  EXPECT_NE(stage.trouble()->codeText().find(std::to_string(f.code)), std::string::npos);

  int retries = 0, edits = 0;
  stage.onRetry = [&] { ++retries; };
  stage.onEdit = [&] { ++edits; };
  // Emitting the signal runs the button's handlers as a press would, without needing a pointer.
  g_signal_emit_by_name(stage.trouble()->retryButton().gobj(), "clicked");
  g_signal_emit_by_name(stage.trouble()->editButton().gobj(), "clicked");
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(edits, 1);
  stage.setFailure(std::nullopt);
  test::TestLoop::spin(0.3);
  window.close();
}

TEST(FailurePage, AddressLine) {
  // An address with a host is cut down to it; those without one, such as files and data, are shown
  // whole.
  EXPECT_EQ(FailurePage::shownAddress("https://example.test/a/b?c"), "example.test");
  EXPECT_EQ(FailurePage::shownAddress("file:///home/me/page.html"), "file:///home/me/page.html");
  EXPECT_EQ(FailurePage::shownAddress("data:text/html,hi"), "data:text/html,hi");
}

// Renders the window into a texture and counts the pixels of a colour inside a rectangle.
int countColour(Gtk::Window& window, const Gdk::Rectangle& area, guint8 r, guint8 g, guint8 b, int* distinct) {
  GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(window.gobj()));
  GtkSnapshot* snapshot = gtk_snapshot_new();
  int w = window.get_width(), h = window.get_height();
  gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), w, h);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  g_object_unref(paintable);
  // There is no node when nothing was drawn. The -1 fails any "greater than" check, and distinct
  // is left as it was.
  if (!node) return -1;
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
  gsk_render_node_unref(node);
  int tw = gdk_texture_get_width(texture), th = gdk_texture_get_height(texture);
  // Four bytes per pixel, packed with no gap between rows, which is the stride passed to the
  // download. The cast comes first so the product is not computed as int.
  std::vector<guint8> pixels(static_cast<size_t>(tw) * th * 4);
  gdk_texture_download(texture, pixels.data(), static_cast<gsize>(tw) * 4);
  g_object_unref(texture);
  int count = 0;
  std::set<guint32> colours;
  // The far edges are cut off at the texture's size, but the near ones are not checked, so the
  // area must not start at a negative coordinate.
  for (int y = area.get_y(); y < area.get_y() + area.get_height() && y < th; ++y)
    for (int x = area.get_x(); x < area.get_x() + area.get_width() && x < tw; ++x) {
      const guint8* p = &pixels[(static_cast<size_t>(y) * tw + x) * 4];  // B G R A in memory
      colours.insert(p[0] | p[1] << 8 | p[2] << 16);
      // Each channel may be off by up to 7, so a red of 224 accepts 217 to 231. Alpha is ignored,
      // here and in the set of colours.
      if (std::abs(p[2] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[0] - b) < 8) ++count;
    }
  if (distinct) *distinct = static_cast<int>(colours.size());
  return count;
}

TEST(MainWindow, ScreenshotShowsTheLocalPageInTheStage) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display";
  test::TestServer server;
  // The page is red with a blue block of 200 by 100 placed 40 from the top and left; the samples
  // below rely on these numbers.
  server.page("/", "<html><body style='margin:0;background:#e0301e'>"
                   "<div style='margin:40px;width:200px;height:100px;background:#1e40e0'></div></body></html>");
  auto s = start();
  ASSERT_NE(s.window, nullptr);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  bool finished = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }), &finished);
  s.window->stage().host(Glib::wrap(GTK_WIDGET(view)), true);
  webkit_web_view_load_uri(view, server.url("/").c_str());
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return finished; }, 20));
  s.window->stage().fadeIn();

  // The stage sits below the 52-point strip place; sample the page well inside it.
  graphene_rect_t box;
  // The bounds are wanted relative to the window, because the texture covers the whole window and
  // is sampled in its coordinates.
  ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(s.window->stage().gobj()), GTK_WIDGET(s.window->gobj()), &box));
  int sx = static_cast<int>(box.origin.x), sy = static_cast<int>(box.origin.y);
  // Starts 300 across and 200 down in the stage, clear of the blue block, which ends at 240 and
  // 140, so only the background is sampled.
  Gdk::Rectangle area(sx + 300, sy + 200, 300, 200);
  int distinct = 0;
  int red = 0;
  // The page's frames come from its own process, and on a busy machine the first one comes well after the
  // load has finished: wait for the page to be drawn rather than for a fixed time.
  test::TestLoop::runUntil([&] {
    red = countColour(*s.window, area, 0xe0, 0x30, 0x1e, &distinct);
    // Nine tenths of the 60000 sampled pixels is 54000. Full opacity is required as well, because
    // the fade can still be running when the colour already falls within the tolerance.
    if (red > 300 * 200 * 9 / 10 && gtk_widget_get_opacity(GTK_WIDGET(view)) == 1.0) return true;
    test::TestLoop::spin(0.25);
    return false;
  }, 60);
  EXPECT_GT(red, 300 * 200 * 9 / 10) << "the page's own colour fills the stage";
  EXPECT_EQ(gtk_widget_get_opacity(GTK_WIDGET(view)), 1.0) << "the fade ends with the page fully opaque";
  // Offset by the block's margin of 40 and equal to its size, so a page drawn away from the
  // stage's corner would leave less than the required 18000 blue pixels.
  Gdk::Rectangle block(sx + 40, sy + 40, 200, 100);
  int blue = countColour(*s.window, block, 0x1e, 0x40, 0xe0, nullptr);
  EXPECT_GT(blue, 200 * 100 * 9 / 10) << "the page is drawn at the stage's top-left corner";
  Gdk::Rectangle whole(0, 0, s.window->get_width(), s.window->get_height());
  // The count of black is thrown away; the call is made for the number of distinct colours.
  countColour(*s.window, whole, 0, 0, 0, &distinct);
  EXPECT_GT(distinct, 3) << "not a blank window";
  stop(s);
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

TEST(LittleWindow, KeepMovesTheTabAndClosingDisposesIt) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display";
  int kept = 0, disposed = 0;
  // The first callback answers whether the tab was taken over: this one says yes and counts, while
  // the second window's says no. Both windows share the disposal counter.
  auto& first = LittleWindow::open(nullptr, "a.test", nullptr, [&] { return ++kept > 0; }, [&] { ++disposed; }, true);
  auto& second = LittleWindow::open(nullptr, "b.test", nullptr, [] { return false; }, [&] { ++disposed; }, true);
  int w = 0, h = 0;
  first.get_size_request(w, h);
  EXPECT_EQ(w, 420);
  EXPECT_EQ(h, 320);
  EXPECT_EQ(LittleWindow::all().size(), 2u);
  EXPECT_EQ(LittleWindow::find(&second), &second);
  // A successful keep takes the window off the list, so the reference to the first window is not
  // used again after this.
  g_signal_emit_by_name(first.keepButton().gobj(), "clicked");
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(disposed, 0) << "a kept tab lives on in the main window";
  EXPECT_EQ(LittleWindow::all().size(), 1u);
  EXPECT_EQ(LittleWindow::find(&second), &second) << "the other stays registered";
  second.keep();  // the browser is gone: nothing happens
  EXPECT_EQ(LittleWindow::all().size(), 1u);
  // Closing without a successful keep is what disposes of the tab, and the count of 1 shows that
  // it happens once and that the first window added nothing.
  second.close();
  EXPECT_EQ(disposed, 1);
  EXPECT_TRUE(LittleWindow::all().empty());
  test::TestLoop::spin(0.1);
}

}  // namespace
}  // namespace tolva
