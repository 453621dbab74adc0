/*
 * Checks what the browser decides when a real page asks for something: a new window, a dialog, a
 * sign-in, a download, a search or a load that fails. A request goes from the page through the
 * host's delegate to the Browser, which puts its questions to ScriptedPageDialogs. That object
 * hands out the queued replies in order and records each question, so replies must be queued
 * before the page asks. Effects are awaited by running the main loop.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>

#include "BrowserPageHost.h"
#include "ScriptedPageDialogs.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "browser/Browser.h"
#include "core/Download.h"
#include "core/Preferences.h"
#include "core/Storage.h"
#include "pages/PageBuilder.h"
#include "pages/PageView.h"
#include "pages/Tab.h"
#include "places/DownloadList.h"

using namespace tolva;
using namespace tolva::test;

namespace {

// A browser answering for real pages, the tab on screen in a window, questions answered by the test.
class PageDecisions : public ::testing::Test {
 protected:
  void SetUp() override {
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 800, 600);
    gtk_window_present(window);
    browser = std::make_unique<Browser>(builder.maker());
    host.browser = browser.get();
    // Ties the delegate to this browser, and must come before the first tab is opened, or the
    // page's requests would not reach it.
    browser->attachPages(host.delegate);
    browser->questions.dialogs = sheets;
    folder = Storage::supportFolder() / "Saved";
    Preferences::shared().downloads.set(folder);
    // With this off a download goes straight into the folder above, without a question that no
    // queued reply would answer.
    Preferences::shared().asksWhereToSave.set(false);
  }
  void TearDown() override {
    gtk_window_set_child(window, nullptr);
    browser.reset();
    gtk_window_destroy(window);
  }
  std::shared_ptr<Tab> open(const std::string& url) {
    auto tab = browser->openTab(url, Focus::select, Placement::atEnd, nullptr);
    show(*tab);
    return tab;
  }
  void show(Tab& tab) {
    if (auto* page = PageBuilder::view(tab)) gtk_window_set_child(window, page->gtkWidget());
  }
  static bool settled(Tab& tab, const std::string& title) {
    return TestLoop::runUntil([&] { return tab.title() == title && !tab.loading(); });
  }
  // Needs a tab whose page is already built. A click made by script is not a user's action, so
  // WebKit would otherwise block the windows these tests open.
  static void allowScriptWindows(Tab& tab) {
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(PageBuilder::view(tab)->webView()), TRUE);
  }
  // Runs the text as a function body, so a value comes back only through return. The done flag is
  // separate from the result because a finished call may have no value, as with a plain click.
  static std::optional<nlohmann::json> run(Tab& tab, const std::string& body) {
    std::optional<nlohmann::json> out;
    bool done = false;
    PageBuilder::view(tab)->call(body, nlohmann::json::object(), PageView::World::page,
                                 [&](std::optional<nlohmann::json> v, auto) {
                                   out = v;
                                   done = true;
                                 });
    TestLoop::runUntil([&] { return done; });
    return out;
  }
  // The number is the index of the button pressed: in these tests 0 accepts and 1 declines.
  PageDialogs::Reply button(int i, std::string text = "") {
    PageDialogs::Reply r;
    r.button = i;
    r.text = std::move(text);
    return r;
  }

  TestServer server;
  GtkWindow* window = nullptr;
  // Shared with the browser's questions, so the test can queue replies and read what was asked
  // while the browser uses the same object.
  std::shared_ptr<ScriptedPageDialogs> sheets = std::make_shared<ScriptedPageDialogs>();
  // The program's host: a page's new window goes to the page delegate, as when the program runs.
  BrowserPageHost host;
  PageBuilder builder{host, host.delegate, Preferences::shared()};
  std::unique_ptr<Browser> browser;
  std::filesystem::path folder;
};

}  // namespace

TEST_F(PageDecisions, BlankTargetOpensATabAndWindowCloseReturnsToTheOpener) {
  server.page("/start", "<title>Start</title><a id=l href='/second' target='_blank'>go</a>");
  server.page("/second", "<title>Second</title><p>x</p>");
  auto opener = open(server.url("/start"));
  allowScriptWindows(*opener);
  ASSERT_TRUE(settled(*opener, "Start"));
  run(*opener, "document.getElementById('l').click()");
  ASSERT_TRUE(TestLoop::runUntil([&] { return browser->tabList.tabs().size() == 2; }));
  // The new tab is last in the list, is selected at once and remembers its opener. That link
  // decides which tab is shown after window.close().
  auto popup = browser->tabList.tabs().back();
  EXPECT_EQ(browser->tabList.activeID(), popup->id());
  EXPECT_EQ(popup->opener, opener->id());
  show(*popup);
  ASSERT_TRUE(settled(*popup, "Second"));
  EXPECT_FALSE(popup->popup);  // a plain link target is an ordinary tab

  // Closed after the call has answered: a page closing within the call never answers it.
  run(*popup, "setTimeout(() => window.close(), 0)");
  ASSERT_TRUE(TestLoop::runUntil([&] { return browser->tabList.tabs().size() == 1; }));
  EXPECT_EQ(browser->tabList.activeID(), opener->id());
}

TEST_F(PageDecisions, SizedWindowOpenIsAPopup) {
  server.page("/start", "<title>Start</title>");
  server.page("/small", "<title>Small</title>");
  auto opener = open(server.url("/start"));
  allowScriptWindows(*opener);
  ASSERT_TRUE(settled(*opener, "Start"));
  // The width and height make this a popup, in contrast to the link with a blank target, which
  // gave an ordinary tab.
  run(*opener, "window.open('/small', 'w', 'width=300,height=200')");
  ASSERT_TRUE(TestLoop::runUntil([&] { return browser->tabList.tabs().size() == 2 && browser->tabList.tabs().back()->popup; }));
}

TEST_F(PageDecisions, AlertConfirmAndPromptAreAnswered) {
  server.page("/d", "<title>D</title>");
  auto tab = open(server.url("/d"));
  ASSERT_TRUE(settled(*tab, "D"));
  // One reply for each dialog in script order: the alert, two confirms and two prompts. The second
  // confirm and the second prompt get button 1, which the page sees as false and null.
  sheets->replies = {button(0), button(0), button(1), button(0, "typed"), button(1)};
  auto out = run(*tab, "alert('hi'); return [confirm('a'), confirm('b'), prompt('p', 'start'), prompt('q')];");
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, nlohmann::json::parse(R"([true, false, "typed", null])"));
  ASSERT_EQ(sheets->asked.size(), 5u);
  // The title is the page's host without its port.
  EXPECT_EQ(sheets->asked[0].title, "127.0.0.1");
  EXPECT_EQ(sheets->asked[0].detail, "hi");
  // Index 3 is the first prompt; its default text fills the field, and the typed reply replaces
  // it.
  EXPECT_EQ(sheets->asked[3].field, "start");
}

TEST_F(PageDecisions, BasicSignInWithOneRetry) {
  server.signInPage("/private", "Staff", "ann", "right", "<title>Inside</title>");
  PageDialogs::Reply wrong = button(0), right = button(0);
  wrong.user = "ann";
  wrong.password = "wrong";
  right.user = "ann";
  right.password = "right";
  sheets->replies = {wrong, right};
  auto tab = open(server.url("/private"));
  ASSERT_TRUE(settled(*tab, "Inside"));
  ASSERT_EQ(sheets->asked.size(), 2u);
  // The realm sent by the server appears in curly quotes.
  EXPECT_EQ(sheets->asked[0].detail, "\u201cStaff\u201d");
  EXPECT_NE(sheets->asked[1].detail.find("try again"), std::string::npos);
}

TEST_F(PageDecisions, SignInGivesUpAfterTwoWrongAnswers) {
  // Refuses every request, whatever name and password come with it, so the number of questions
  // depends on the browser alone.
  server.handle("/private", [&](const TestServer::Request&) {
    TestServer::Reply reply;
    reply.status = 401;
    reply.headers["WWW-Authenticate"] = "Basic realm=\"Staff\"";
    reply.body = "<title>Refused</title>";
    return reply;
  });
  PageDialogs::Reply wrong = button(0);
  wrong.user = "ann";
  wrong.password = "wrong";
  // One reply more than the questions expected, so a third question would find an answer and show
  // up in the count.
  sheets->replies = {wrong, wrong, wrong};
  auto tab = open(server.url("/private"));
  // The third refusal is cancelled without a question; the load ends there.
  ASSERT_TRUE(TestLoop::runUntil([&] { return sheets->asked.size() == 2 && !tab->loading(); }));
  // Gives a late third question time to appear before the count is checked again.
  TestLoop::spin(0.5);
  EXPECT_EQ(sheets->asked.size(), 2u);
  EXPECT_NE(tab->title(), "Inside");
}

TEST_F(PageDecisions, DownloadsLandWithNumberedNamesInTheList) {
  server.handle("/report", [](const TestServer::Request&) {
    TestServer::Reply reply;
    reply.contentType = "application/pdf";
    reply.headers["Content-Disposition"] = "attachment; filename=\"report.pdf\"";
    reply.body = "%PDF-1.4 test";
    return reply;
  });
  server.file("/archive.tar.gz", "application/gzip", "gzipped");
  server.page("/links", "<title>Links</title><a id=a download href='/archive.tar.gz'>get</a>");
  auto tab = open(server.url("/links"));
  ASSERT_TRUE(settled(*tab, "Links"));
  // Waits for both the number kept and an empty list of running downloads. Each download ends
  // before the next begins, so the names and their order are predictable.
  auto finished = [&](std::size_t n) {
    return TestLoop::runUntil([&] { return browser->downloads.list().kept().size() == n && browser->downloads.downloading().empty(); });
  };
  // An attachment response becomes a download, twice, without a failure page.
  tab->go(server.url("/report"));
  ASSERT_TRUE(finished(1));
  tab->go(server.url("/report"));
  ASSERT_TRUE(finished(2));
  EXPECT_FALSE(tab->failure().has_value());
  // A link with a download attribute arrives as a started download.
  run(*tab, "document.getElementById('a').click()");
  ASSERT_TRUE(finished(3));
  run(*tab, "document.getElementById('a').click()");
  ASSERT_TRUE(finished(4));

  const auto& kept = browser->downloads.list().kept();
  // The newest comes first. A repeated name gets its number before the last extension only, so
  // "archive.tar.gz" becomes "archive.tar 2.gz".
  EXPECT_EQ(kept[0].name, "archive.tar 2.gz");
  EXPECT_EQ(kept[1].name, "archive.tar.gz");
  EXPECT_EQ(kept[2].name, "report 2.pdf");
  EXPECT_EQ(kept[3].name, "report.pdf");
  EXPECT_EQ(kept[0].from, "127.0.0.1");
  EXPECT_TRUE(std::filesystem::exists(folder / "report 2.pdf"));
  // With an error code file_size doesn't throw for a missing file but returns a huge value, which
  // fails the comparison.
  std::error_code ec;
  EXPECT_EQ(std::filesystem::file_size(folder / "report.pdf", ec), std::string("%PDF-1.4 test").size());
}

TEST_F(PageDecisions, FindCountsMatchesAndMisses) {
  server.page("/text", "<title>Text</title><p>Apple pie, apple tart and an APPLE.</p><p>banana</p>");
  auto tab = open(server.url("/text"));
  ASSERT_TRUE(settled(*tab, "Text"));
  browser->find.show();
  // Setting the needle starts the search by itself. The three matches differ in case, so the count
  // of 3 shows that case is ignored.
  browser->find.needle.set("apple");
  ASSERT_TRUE(TestLoop::runUntil([&] { return browser->find.count() == 3u; }));
  EXPECT_FALSE(browser->find.missed());
  browser->find.search(false);
  ASSERT_TRUE(TestLoop::runUntil([&] { return browser->find.count() == 3u; }));
  browser->find.needle.set("cherry");
  ASSERT_TRUE(TestLoop::runUntil([&] { return browser->find.missed(); }));
  browser->find.close();
  // Closing clears the miss left by "cherry", so it is not carried into the next search.
  EXPECT_FALSE(browser->find.missed());
}

TEST_F(PageDecisions, AFailedLoadShowsItsFailure) {
  // A port nobody listens on: taken from the system, then let go.
  GSocketListener* listener = g_socket_listener_new();
  // The system picks a free port. Once the listener is closed, a connection to it is refused at
  // once, which gives the failure group checked below.
  guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
  g_socket_listener_close(listener);
  g_object_unref(listener);
  auto tab = open("http://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_TRUE(TestLoop::runUntil([&] { return tab->failure().has_value(); }));
  EXPECT_EQ(tab->failure()->group(), LoadFailure::Group::refused);
  // After the failed load the address is open for editing.
  EXPECT_TRUE(browser->address.editing());
}
