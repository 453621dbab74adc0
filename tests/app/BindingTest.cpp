/*
 * Drives the command binding and the notices column from outside and checks what reaches the
 * browser, the page and the stored defaults. The binding tests share a fixture whose page services
 * and change signals append short strings to one list, so a test can compare effects and their
 * order in a single step. Page history steps go to the fake page's own log. The window tests need
 * a display and skip without one; they wait on the main loop until widgets have a size before
 * measuring or picking them.
 */
#include <gtest/gtest.h>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakePage.h"
#include "OwnProbe.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "app/BrowserBinding.h"
#include "app/TolvaApp.h"
#include "browser/Browser.h"
#include "browser/Command.h"
#include "core/CaptureChoice.h"
#include "core/Defaults.h"
#include "core/ManualClock.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"
#include "core/Storage.h"
#include "pages/Tab.h"
#include "window/CapturePrompt.h"
#include "window/Notices.h"

namespace tolva {
namespace {

// Menu and key commands handed to the binding, with the browser's page services recorded.
struct Binding : ::testing::Test {
  // Before anything here reads the probe name.
  struct SameProbe {
    // Members are initialised in the order they are declared, so standing first puts this ahead of
    // the defaults, preferences and browser below.
    SameProbe() { test::ownProbe(); }
  } sameProbe;
  test::TempDir dir;
  Defaults defaults{dir / "defaults.json"};
  PreferenceHooks hooks;
  Preferences prefs{defaults, hooks, Preferences::Environment{}};
  ManualClock clock;
  std::shared_ptr<test::FakePage::Log> log = std::make_shared<test::FakePage::Log>();
  Browser browser{test::fakePages(log), {}, clock};
  Glib::RefPtr<TolvaApp> app;
  std::unique_ptr<BrowserBinding> binding;
  std::shared_ptr<Tab> tab;
  std::vector<std::string> calls;

  void SetUp() override {
    // The zoom is kept in the shared defaults, not in this fixture's own file, so a value left
    // there would change the starting zoom.
    Storage::defaults().remove("zoom.zoom.test");
    browser.attachPreferences(prefs);
    browser.pageServices.printer = [this](Tab& t) { calls.push_back("print " + t.address().value_or("")); };
    // Calls done at once with 1, so a search is finished by the time perform() returns.
    browser.pageServices.finder = [this](Tab&, const std::string& needle, bool forward, std::function<void(unsigned)> done) {
      calls.push_back("find '" + needle + "' " + (forward ? "forward" : "backward"));
      done(1);
    };
    browser.pageServices.copyText = [this](const std::string& text) { calls.push_back("copy " + text); };
    browser.pageServices.pauseMedia = [this](Tab&) { calls.push_back("pause"); };
    app = TolvaApp::create(clock);
    binding = std::make_unique<BrowserBinding>(browser, prefs, *app, BrowserBinding::PageWidget{});
    tab = browser.openTab("https://zoom.test/a", Focus::select, Placement::atEnd, nullptr);
    // The brackets are there for the Markdown link, where they have to come out escaped.
    static_cast<test::FakePage*>(tab->page())->setTitle("Zoom [test]");
    tab->title.set("Zoom [test]");
    // Connected after the tab is opened, so the changes made while opening it aren't recorded.
    tab->zoom.changed.connect([this](double z) { calls.push_back("zoom " + std::to_string(z)); });
    browser.find.focusRequest.changed.connect([this](int) { calls.push_back("focus find"); });
    browser.find.finding.changed.connect([this](bool on) { calls.push_back(on ? "finding" : "not finding"); });
    prefs.sidebar.changed.connect([this](bool on) { calls.push_back(on ? "sidebar" : "strip"); });
  }
  void TearDown() override {
    // The list of calls is declared last and would be destroyed before the binding. Dropping the
    // binding here keeps everything it may still touch alive.
    binding.reset();
    Storage::defaults().remove("zoom.zoom.test");
  }
};

// Runs every row against the same tab, so each one starts by undoing what earlier rows left
// behind. The rows compare the exact list of calls, which also catches an effect that happens
// twice or not at all.
TEST_F(Binding, PageCommandsReachTheBrowserOperations) {
  // From a zoom of 1, zooming in records "zoom 1.100000" and zooming out "zoom 0.909091", since
  // to_string prints six decimals. Actual size starts at 1.5 and ends at 1 with nothing
  // remembered. Closing the find bar also sends an empty search. The sidebar row works out its
  // expected word from the current setting, so it holds from either start.
  struct Case {
    Command command;
    std::function<void(Binding&)> before;  // state the command needs, set up before recording starts
    std::vector<std::string> calls;
    std::vector<std::string> steps;
    std::optional<double> remembered;  // the zoom kept for the site afterwards
  } cases[] = {
      {Command::print, nullptr, {"print https://zoom.test/a"}},
      {Command::showFind, nullptr, {"finding", "focus find"}},
      {Command::findNext, [](Binding& b) { b.browser.find.needle.set("word"); }, {"find 'word' forward"}},
      {Command::findPrevious, [](Binding& b) { b.browser.find.needle.set("word"); }, {"find 'word' backward"}},
      {Command::closeFind, [](Binding& b) { b.browser.find.show(); }, {"not finding", "find '' forward"}},
      {Command::zoomIn, nullptr, {"zoom " + std::to_string(1.1)}, {}, 1.1},
      {Command::zoomOut, nullptr, {"zoom " + std::to_string(1 / 1.1)}, {}, 1 / 1.1},
      {Command::actualSize, [](Binding& b) { b.browser.pageCommands.zoomBy(1.5); }, {"zoom " + std::to_string(1.0)}},
      {Command::goBack, nullptr, {}, {"back"}},
      {Command::goForward, nullptr, {}, {"forward"}},
      {Command::copyAddress, nullptr, {"copy https://zoom.test/a"}},
      {Command::copyMarkdownLink, nullptr, {"copy [Zoom \\[test\\]](https://zoom.test/a)"}},
      {Command::stopSound, nullptr, {"pause"}},
      {Command::toggleSidebarMode, nullptr, {prefs.sidebar.get() ? "strip" : "sidebar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    browser.find.close();
    browser.find.needle.set("");
    // Without this, zooming out would start from the 1.1 that zooming in left and end at 1 instead
    // of 1 / 1.1.
    tab->resetZoom();
    if (c.before) c.before(*this);
    // The resets and the row's own setup trigger the same recorders, so the lists are emptied only
    // after both.
    calls.clear();
    log->steps.clear();
    binding->perform(c.command, 0);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(log->steps, c.steps);
    auto kept = Storage::defaults().number("zoom.zoom.test");
    // Also fails when a zoom is kept that shouldn't be: rows without a remembered value expect the
    // key to be absent, not to hold 1.
    EXPECT_EQ(kept.has_value(), c.remembered.has_value());
    if (kept && c.remembered) {
      EXPECT_NEAR(*kept, *c.remembered, 1e-9);
    }
    // Puts the preference back to the value from which the row's expected word was worked out.
    if (c.command == Command::toggleSidebarMode) prefs.sidebar.set(!prefs.sidebar.get());
  }
}

TEST_F(Binding, PageCommandsWithoutACurrentTabDoNothing) {
  browser.close(*tab);
  // Clearing the active id as well makes sure that no tab is current, whatever closing the last
  // one selected; the assertion below confirms it.
  browser.tabList.activeID.set(std::nullopt);
  ASSERT_EQ(browser.current(), nullptr);
  // Closing the tab may have recorded something; only what the commands do counts.
  calls.clear();
  for (Command c : {Command::print, Command::findNext, Command::zoomIn, Command::actualSize, Command::goBack,
                    Command::copyAddress, Command::copyMarkdownLink})
    binding->perform(c, 0);
  EXPECT_EQ(calls, std::vector<std::string>{});
  EXPECT_EQ(log->steps, std::vector<std::string>{});
}

// Commands with a browser operation never reach the fallback; the others go there with their argument.
TEST_F(Binding, CommandsWithoutABrowserOperationGoToTheFallback) {
  // Toggling the history belongs to the browser, so only the other two commands arrive here, in
  // order, and the 3 shows that the argument is passed on unchanged.
  std::vector<std::pair<Command, int>> fell;
  binding->fallback = [&](Command c, int arg) { fell.push_back({c, arg}); };
  binding->perform(Command::toggleHistory, 0);
  binding->perform(Command::undoVeil, 3);
  binding->perform(Command::floatVideo, 0);
  EXPECT_TRUE(browser.panels.historyShown());
  EXPECT_EQ(fell, (std::vector<std::pair<Command, int>>{{Command::undoVeil, 3}, {Command::floatVideo, 0}}));
  binding->fallback = nullptr;
  binding->perform(Command::undoVeil, 0);  // unset: nothing happens
}

// Goes by the environment alone. The tests that ask create no application object, which would
// otherwise set up gtkmm's wrappers, so that is done here.
bool haveDisplay() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
  Gtk::init_gtkmm_internals();
  return true;
}

// A window whose page area carries the notices column over it, as the main window's does.
struct NoticesWindow {
  // Declared from the outside in, so destruction, which runs the other way, takes each child
  // before its parent.
  Gtk::Window window;
  Gtk::Overlay root;
  Gtk::Box page;
  Notices notices;
  NoticesWindow(int width, int height) {
    window.set_default_size(width, height);
    // The page fills the window, so a pick that misses the notices has the page to land on.
    page.set_hexpand(true);
    page.set_vexpand(true);
    root.set_child(page);
    root.add_overlay(notices);
  }
  void show() {
    // The content goes in only now, so a test can fill the notices column before the first layout.
    window.set_child(root);
    window.present();
  }
};

// The question a page asks shows in the notices column, and each button answers the page through the
// browser, which keeps the answer for the site and that kind of device.
TEST(CapturePrompt, EachButtonAnswersThePageAndTheQuestionGoes) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display";
  ManualClock clock;
  auto log = std::make_shared<test::FakePage::Log>();
  Browser browser{test::fakePages(log), {}, clock};
  auto tab = browser.openTab("https://cam.test/call", Focus::select, Placement::atEnd, nullptr);

  NoticesWindow shown(700, 400);
  Gtk::Window& window = shown.window;
  Notices& notices = shown.notices;
  // Managed, so the column it is appended to owns it; the pointer is good as long as the column
  // keeps it.
  auto* prompt = Gtk::make_managed<CapturePrompt>(browser);
  notices.prompt().append(*prompt);
  shown.show();
  EXPECT_FALSE(prompt->shown());

  struct Case {
    CaptureChoice::Kind kind;
    bool allow;
    std::string sentence;
    std::string icon;
  } cases[] = {
      {CaptureChoice::Kind::microphone, true, "cam.test wants to use your microphone", "audio-input-microphone-symbolic"},
      {CaptureChoice::Kind::camera, false, "cam.test wants to use your camera", "camera-video-symbolic"},
      {CaptureChoice::Kind::both, true, "cam.test wants to use your camera and microphone", "camera-video-symbolic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    // The key is made from the address with a trailing slash and the question below from one
    // without; the stored answer checked at the end shows that both mean the same site.
    auto key = CaptureChoice::keyFor("https://cam.test/", c.kind);
    ASSERT_TRUE(key);
    // An answer kept from before could settle the request without a question being shown.
    Storage::defaults().remove(*key);
    // Stays empty until the page is answered, which tells "not yet" apart from a refusal.
    std::optional<bool> answer;
    browser.questions.requestCapture(tab.get(), "https://cam.test", c.kind, [&](bool grant) { answer = grant; });
    ASSERT_TRUE(prompt->shown());
    EXPECT_EQ(prompt->sentence(), c.sentence);
    EXPECT_EQ(prompt->iconName(), c.icon);

    // The button is reachable by the pointer where it is drawn: the column lets its children take clicks.
    Gtk::Button& button = c.allow ? prompt->allowButton() : prompt->denyButton();
    // Before the first layout the button has no size, and during the reveal it is still moving, so
    // its bounds would not match where it ends up.
    ASSERT_TRUE(test::TestLoop::runUntil([&] { return button.get_width() > 0 && prompt->get_child_revealed(); }, 10));
    graphene_rect_t box;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(button.gobj()), GTK_WIDGET(window.gobj()), &box));
    // Picks at the button's centre in window coordinates: a box at x 300 that is 60 wide is tried
    // at x 330.
    GtkWidget* hit = gtk_widget_pick(GTK_WIDGET(window.gobj()), box.origin.x + box.size.width / 2,
                                     box.origin.y + box.size.height / 2, GTK_PICK_DEFAULT);
    // Picking returns the deepest widget, which may be the label inside the button, so a
    // descendant counts as a hit.
    EXPECT_TRUE(hit && (hit == GTK_WIDGET(button.gobj()) || gtk_widget_is_ancestor(hit, GTK_WIDGET(button.gobj()))));
    // Just below the capsule, still inside the notices column, the page takes the pointer.
    graphene_rect_t capsule;
    // Four points below the prompt's foot is outside the capsule; the page must be hit there, not
    // the column that lies over it.
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(prompt->gobj()), GTK_WIDGET(window.gobj()), &capsule));
    EXPECT_EQ(gtk_widget_pick(GTK_WIDGET(window.gobj()), capsule.origin.x + capsule.size.width / 2,
                              capsule.origin.y + capsule.size.height + 4, GTK_PICK_DEFAULT),
              GTK_WIDGET(shown.page.gobj()));

    // Emitting the signal runs its handlers before returning, so the answer can be checked without
    // turning the main loop.
    g_signal_emit_by_name(button.gobj(), "clicked");
    EXPECT_EQ(answer, c.allow);
    EXPECT_FALSE(browser.questions.asking().has_value());
    EXPECT_FALSE(prompt->shown());
    // The refused camera must be stored as false, not merely be absent: an empty optional would
    // not equal it.
    EXPECT_EQ(Storage::defaults().boolean(*key), c.allow);
    Storage::defaults().remove(*key);
  }
  window.close();
  // Lets the closing window be dealt with while its widgets still exist.
  test::TestLoop::spin(0.1);
}

// A long toast (an import's summary) stays inside a window of the default size, whole: wrapped, never run
// off both sides or cut at its foot.
TEST(Toast, ALongTextWrapsInsideTheWindowWhole) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display";
  NoticesWindow shown(1170, 770);
  Gtk::Window& window = shown.window;
  Notices& notices = shown.notices;
  shown.show();
  const std::string text =
      "12 bookmarks, 3000 pages of history and 2 passwords from Chromium; 2 never-save sites skipped; "
      "1 password could not be read: the keyring didn't hand over Chromium's key — allow it and try again; the history of 1 profile could not "
      "be read";
  // Set once the window is up, so the toast has to fit a window that already has its size.
  notices.setToast(text);
  const Gtk::Widget& toast = notices.toastWidget();
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return toast.get_width() > 0 && window.get_width() > 0; }, 10));
  test::TestLoop::spin(0.5);  // the slide ends
  graphene_rect_t box;
  // The bounds call takes a non-const widget although it only reads it, hence the cast.
  ASSERT_TRUE(gtk_widget_compute_bounds(const_cast<GtkWidget*>(toast.gobj()), GTK_WIDGET(window.gobj()), &box));
  EXPECT_GE(box.origin.x, 0);
  EXPECT_LE(box.origin.x + box.size.width, window.get_width());
  EXPECT_LE(box.origin.y + box.size.height, window.get_height());
  int needed = 0, natural = 0, ignored = 0;
  // The height that wrapped text needs depends on its width, so it is measured at the width the
  // toast really got. If that width breaks the text into three lines, a toast only two lines high
  // fails the check below.
  toast.measure(Gtk::Orientation::VERTICAL, toast.get_width(), needed, natural, ignored, ignored);
  EXPECT_GE(toast.get_height(), needed) << "cut at its foot";
}

}  // namespace
}  // namespace tolva
