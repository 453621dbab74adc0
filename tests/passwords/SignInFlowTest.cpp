/*
 * Runs whole sign-ins through a real browser window, a local test server and the keyring. A test
 * opens the served form, works it with script in the page's own world, and waits on the main loop
 * until the password wiring offers to save or suggests a login. What was saved is then read back
 * from the Vault, from the page's boxes or from the files on disk. Nearly every step finishes
 * later than the call that starts it, so each is followed by a wait for its visible result.
 */
#include <gtest/gtest.h>
#include "Fixtures.h"
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "BrowserPageHost.h"
#include "KeyringFixture.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "app/PasswordWiring.h"
#include "browser/Browser.h"
#include "core/Preferences.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"
#include "pages/PageBuilder.h"
#include "pages/PageView.h"
#include "pages/Tab.h"
#include "passwords/Passwords.h"
#include "passwords/Vault.h"

namespace tolva {
namespace {

using test::TestLoop;

std::string fixture(const std::string& name) { return test::fixtureText("passwords/" + name); }

// The browser as the program puts it together: pages from the page builder, each watched by the
// password wiring, the tab on screen in a window.
class SignInFlow : public test::KeyringTest {
 protected:
  void SetUp() override {
    KeyringTest::SetUp();
    // A skip here leaves window, browser and wiring null, and TearDown still runs after it, which
    // is why the window is tested there before use.
    if (!gdk_display_get_default()) GTEST_SKIP() << "needs a display";
    server.page("/login", fixture("signin.html"));
    server.page("/done", "<!doctype html><p>Welcome back</p>");
    PasswordWiring::provideScript();
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 800, 600);
    gtk_window_present(window);
    // The wiring needs the finished browser, so it is made after this factory. The factory
    // therefore reads wiring each time a page is made, and a page made while it is still null goes
    // unwatched.
    browser = std::make_unique<Browser>([this](Tab& tab) {
      std::unique_ptr<Page> page = builder.make(tab);
      if (auto* view = dynamic_cast<PageView*>(page.get()); view && wiring) wiring->watch(tab, *view);
      return page;
    });
    host.browser = browser.get();
    browser->attachPages(host.delegate);
    wiring = std::make_unique<PasswordWiring>(*browser, Preferences::shared());
  }
  void TearDown() override {
    // Taking the child out first makes the window drop its hold on the page's widget before the
    // browser is released.
    if (window) gtk_window_set_child(window, nullptr);
    browser.reset();
    wiring.reset();
    if (window) gtk_window_destroy(window);
    KeyringTest::TearDown();
  }

  std::shared_ptr<Tab> open(const std::string& url) {
    auto tab = browser->openTab(url, Focus::select, Placement::atEnd, nullptr);
    EXPECT_TRUE(TestLoop::runUntil([&] { return PageBuilder::view(*tab) != nullptr; }));
    gtk_window_set_child(window, PageBuilder::view(*tab)->gtkWidget());
    // Not loading could also be true of a page that has yet to start, so the address has to match
    // as well.
    EXPECT_TRUE(TestLoop::runUntil([&] { return !tab->loading() && PageBuilder::view(*tab)->url() == url; }));
    return tab;
  }
  // Runs in the page's own world, as the page's scripts would; the answer as text.
  static std::string page(Tab& tab, const std::string& body) {
    std::string out;
    bool done = false;
    // The answer comes back through a callback that writes to this function's locals, so the loop
    // runs until done is set. A string is passed on bare and other values as JSON: the text ok
    // gives ok, the number 3 gives "3". No value leaves the text empty.
    PageBuilder::view(tab)->call(body, nlohmann::json::object(), PageView::World::page,
                                 [&](std::optional<nlohmann::json> v, auto) {
                                   if (v) out = v->is_string() ? v->get<std::string>() : v->dump();
                                   done = true;
                                 });
    TestLoop::runUntil([&] { return done; });
    return out;
  }
  // Hands back a copy, so a test can keep the login after the list of suggestions has changed or
  // gone.
  std::optional<Login> suggested(const std::string& user) {
    const auto& s = wiring->passwords().suggesting();
    if (!s) return std::nullopt;
    auto it = std::find_if(s->logins.begin(), s->logins.end(), [&](const Login& l) { return l.user == user; });
    if (it == s->logins.end()) return std::nullopt;
    return *it;
  }

  test::TestServer server;
  GtkWindow* window = nullptr;
  test::BrowserPageHost host;
  // Built from host and its delegate, so it has to be declared after them.
  PageBuilder builder{host, host.delegate, Preferences::shared()};
  std::unique_ptr<Browser> browser;
  std::unique_ptr<PasswordWiring> wiring;
};

TEST_F(SignInFlow, SubmittingASignInOffersToSaveItAndSavingKeepsIt) {
  const std::string ann = "ann" + mark_ + "@example.com";  // the box takes only an address
  auto tab = open(server.url("/login"));
  page(*tab, "document.getElementById('u').value = '" + ann + "';"
             "document.getElementById('p').value = 'pa$$`word';"
             "return 'ok';");
  page(*tab, "document.getElementById('go').click(); return 'ok';");
  Passwords& passwords = wiring->passwords();
  ASSERT_TRUE(TestLoop::runUntil([&] { return passwords.offering().has_value(); }));
  // The host is stored without the server's port. The last field is true because the form was
  // served over plain http, and there is no time of last use yet.
  EXPECT_EQ(passwords.offering()->login, (Login{"127.0.0.1", ann, "pa$$`word", std::nullopt, true}));
  EXPECT_FALSE(passwords.offering()->changed);
  passwords.savePassword();
  // The keyring is asked again and again, since the save need not be finished when savePassword
  // returns.
  ASSERT_TRUE(TestLoop::runUntil([&] { return Vault::password("127.0.0.1", ann).has_value(); }));
  EXPECT_EQ(*Vault::password("127.0.0.1", ann), "pa$$`word");
}

// Files under a folder whose bytes hold `secret`.
std::vector<std::string> holding(const std::filesystem::path& folder, const std::string& secret) {
  std::vector<std::string> found;
  std::error_code error;
  // Errors go into the code and not into an exception: a folder that cannot be opened gives an
  // empty list, and a failure on the way ends the walk with what was found so far.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    // Read as raw bytes and searched as one string, so a match is found in binary files too,
    // whatever line breaks or zero bytes surround it.
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().find(secret) != std::string::npos) found.push_back(it->path().string());
  }
  return found;
}

TEST_F(SignInFlow, NothingOfASentPasswordReachesAFile) {
  const std::string eve = "eve" + mark_ + "@example.com";
  const std::string secret = "Zq7" + mark_ + "unmistakable";
  auto tab = open(server.url("/login"));
  page(*tab, "document.getElementById('u').value = '" + eve + "';"
             "document.getElementById('p').value = '" + secret + "';"
             "document.getElementById('go').click(); return 'ok';");
  ASSERT_TRUE(TestLoop::runUntil([&] { return wiring->passwords().offering().has_value(); }));
  wiring->passwords().savePassword();
  ASSERT_TRUE(TestLoop::runUntil([&] { return Vault::password("127.0.0.1", eve).has_value(); }));
  browser->session.remember(true);
  // Session writes wait in a queue. They are forced out here, or the search below could run before
  // the file is there. Finding the address of the page after the sign-in shows that the search
  // does see written data.
  WriteQueue::shared().flush();
  // The session that went to disk does hold the page the sign-in led to.
  ASSERT_FALSE(holding(Storage::supportFolder(), server.url("/done")).empty());
  for (const char* place : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    const char* folder = std::getenv(place);
    // An unset variable would hand a null pointer to the path made from it.
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(holding(folder, secret), std::vector<std::string>{}) << place;
  }
}

TEST_F(SignInFlow, TheSavedLoginIsSuggestedOnTheNextVisitAndFillsBothBoxes) {
  const std::string bob = "bob" + mark_;
  // Backtick, ${x} and backslash would each change if the password were pasted into a script's
  // template string. Reading the box back unchanged shows that the value reaches the page as data.
  ASSERT_TRUE(Vault::save("127.0.0.1", bob, "s`e${x}\\cret", std::nullopt, true));
  auto tab = open(server.url("/login"));
  page(*tab, "document.getElementById('u').focus(); return 'ok';");
  ASSERT_TRUE(TestLoop::runUntil([&] { return suggested(bob).has_value(); }));
  EXPECT_EQ(wiring->passwords().suggesting()->tab, tab->id());
  wiring->passwords().fill(*suggested(bob));
  ASSERT_TRUE(TestLoop::runUntil([&] { return page(*tab, "return document.getElementById('p').value;") != ""; }));
  EXPECT_EQ(page(*tab, "return document.getElementById('u').value;"), bob);
  EXPECT_EQ(page(*tab, "return document.getElementById('p').value;"), "s`e${x}\\cret");
}

TEST_F(SignInFlow, APageThatWentToAnotherHostBeforeTheFillGetsNothing) {
  const std::string carol = "carol" + mark_;
  ASSERT_TRUE(Vault::save("127.0.0.1", carol, "secret", std::nullopt, true));
  auto tab = open(server.url("/login"));
  page(*tab, "document.getElementById('p').focus(); return 'ok';");
  ASSERT_TRUE(TestLoop::runUntil([&] { return suggested(carol).has_value(); }));
  // Copied while the suggestion is still there, as the move to another page may take the list
  // away.
  const Login picked = *suggested(carol);

  // The same form on another host, reached before the row is picked.
  const std::string elsewhere = "http://localhost:" + std::to_string(server.port()) + "/login";
  page(*tab, "location.href = " + nlohmann::json(elsewhere).dump() + "; return 'ok';");
  ASSERT_TRUE(TestLoop::runUntil([&] { return !tab->loading() && PageBuilder::view(*tab)->url() == elsewhere; }));
  wiring->passwords().fill(picked);
  // Any fill sent would reach the page before this question does.
  EXPECT_EQ(page(*tab, "return document.getElementById('u').value + '|' + document.getElementById('p').value;"),
            "|");
}

}  // namespace
}  // namespace tolva
