/*
 * Runs the forms script in a real web view against a local test server and follows a login both
 * ways: from the page through FormRelay to an offer to save, and from the Vault through Passwords
 * back into the boxes. The fixture counts and keeps what the relay reports, and hooks() connects a
 * Passwords object to the same view. Nearly everything here answers asynchronously, so tests wait
 * with TestLoop::runUntil for something to happen and spin for a fixed time to show that nothing
 * did. A display is needed; without one the tests are skipped.
 */
#include <gtest/gtest.h>
#include "Fixtures.h"
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>

#include "KeyringFixture.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "pages/PageSetup.h"
#include "passwords/FormRelay.h"
#include "passwords/FormsScript.h"
#include "passwords/Passwords.h"
#include "passwords/Vault.h"

namespace tolva {
namespace {

using test::TestLoop;

std::string fixture(const std::string& name) { return test::fixtureText("passwords/" + name); }

// A bare page with the forms script and its handler in the "Tolva" world, as a tab sets it up.
class SignInPage : public test::KeyringTest {
 protected:
  void SetUp() override {
    // The base goes first because it makes the mark that the tests put into user names.
    KeyringTest::SetUp();
    // The skip leaves SetUp at once and the test body does not run, but TearDown still does, with
    // window_ and manager_ null.
    if (!gdk_display_get_default()) GTEST_SKIP() << "needs a display";
    server_.page("/login", fixture("signin.html"));
    server_.page("/hidden", fixture("hidden.html"));
    server_.page("/pair", fixture("pair.html"));
    server_.page("/steps", fixture("steps.html"));
    server_.page("/done", "<!doctype html><p>Welcome back</p>");
    // The program's web-process module goes in before any web process starts, as in the program.
    PageSetup::prepareProcess();
    // The script and the handler are in the manager before the view exists, so the first page
    // loaded already has both.
    manager_ = webkit_user_content_manager_new();
    FormsScript::install(manager_);
    relay_.attach(manager_);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager_, nullptr));
    window_ = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
    // The new view holds a floating reference, which the window takes over as its parent. The
    // fixture keeps no reference of its own to the view.
    gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));
    gtk_window_present(GTK_WINDOW(window_));
    relay_.signedIn.connect([this] { ++forms_; });
    relay_.focused.connect([this](bool, std::optional<FormRelay::Rect> rect, const std::string&) {
      focus_ = rect;
      ++focusReports_;
    });
    relay_.submitted.connect([this](const std::string& u, const std::string& p, const std::string& origin) {
      sent_ = {u, p, origin};
      ++sends_;
    });
    relay_.settled.connect([this] { ++settled_; });
  }
  void TearDown() override {
    // The relay lets go of the manager while the manager is still alive. Destroying the window
    // then takes the view along, and the last line but one drops the reference that SetUp got from
    // webkit_user_content_manager_new.
    relay_.detach();
    if (window_) gtk_window_destroy(GTK_WINDOW(window_));
    if (manager_) g_object_unref(manager_);
    KeyringTest::TearDown();
  }

  void load(const std::string& url) {
    webkit_web_view_load_uri(view_, url.c_str());
    // Both conditions count: the view has finished, and it shows exactly the address asked for, so
    // a page that redirects would not pass. The ASSERT leaves only this helper, not the test that
    // called it.
    ASSERT_TRUE(TestLoop::runUntil([&] {
      return !webkit_web_view_is_loading(view_) && webkit_web_view_get_uri(view_) &&
             std::string(webkit_web_view_get_uri(view_)) == url;
    }));
  }
  // Evaluates in the page's own world, as the page's scripts would.
  std::string page(const std::string& js) {
    std::string out;
    bool done = false;
    // The C callback cannot capture anything, so it reaches the two locals through this struct.
    struct Ctx {
      std::string* out;
      bool* done;
    } ctx{&out, &done};
    webkit_web_view_evaluate_javascript(
        view_, js.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
          auto* c = static_cast<Ctx*>(data);
          // A script that throws gives null here, and page() then returns empty text, the same as
          // for an empty value.
          JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
          if (v) {
            char* s = jsc_value_to_string(v);
            *c->out = s ? s : "";
            g_free(s);
            g_object_unref(v);
          }
          *c->done = true;
        },
        &ctx);
    TestLoop::runUntil([&] { return done; });
    return out;
  }
  std::string address() const { return webkit_web_view_get_uri(view_) ? webkit_web_view_get_uri(view_) : ""; }

  Passwords::Hooks hooks() {
    Passwords::Hooks h;
    h.activeTab = [] { return std::string("tab"); };
    // While shownAddress_ is set, Passwords is told that address instead of the view's real one.
    // This lets a test play a browser that lags behind its page.
    h.address = [this](const std::string&) -> std::optional<std::string> { return shownAddress_ ? *shownAddress_ : address(); };
    h.fill = [this](const std::string&, const std::string& u, const std::string& p, const std::string& host, bool clear,
                    std::function<void(Passwords::Filled)> done) {
      // Counted before the page is asked, so the number tells how often Passwords tried, whatever
      // the page answered.
      ++fills_;
      FormsScript::fill(view_, u, p, host, clear, [done](FormsScript::Filled f) {
        done(f == FormsScript::Filled::yes ? Passwords::Filled::yes
             : f == FormsScript::Filled::no ? Passwords::Filled::no
                                            : Passwords::Filled::elsewhere);
      });
    };
    h.announce = [this](const std::string& text) { toasts_.push_back(text); };
    return h;
  }

  test::TestServer server_;
  WebKitUserContentManager* manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  FormRelay relay_;
  int forms_ = 0;
  int focusReports_ = 0;
  int fills_ = 0;
  int sends_ = 0;
  int settled_ = 0;
  std::optional<FormRelay::Rect> focus_;
  std::optional<std::tuple<std::string, std::string, std::string>> sent_;
  std::optional<std::string> shownAddress_;  // what the browser still believes the tab shows
  std::vector<std::string> toasts_;
};

TEST_F(SignInPage, SubmittingTheFormOffersToSaveIt) {
  load(server_.url("/login"));
  // The report of a password box shows that the script is running in the page before the boxes are
  // touched.
  ASSERT_TRUE(TestLoop::runUntil([&] { return forms_ == 1; }));
  // The dollar signs and the backtick would be changed or lost if the password were ever pasted
  // into script text, so the exact comparison below covers that too.
  page("document.getElementById('u').value = 'ann@example.com';"
       "document.getElementById('p').value = 'pa$$`word';"
       "document.getElementById('go').click(); 'ok'");
  ASSERT_TRUE(TestLoop::runUntil([&] { return sent_.has_value(); }));
  auto [user, password, origin] = *sent_;
  const std::string ann = "ann" + mark_;
  EXPECT_EQ(user, "ann@example.com");
  EXPECT_EQ(password, "pa$$`word");
  EXPECT_TRUE(FormRelay::sameOrigin(origin, server_.url("/login")));

  // The sign-in took: the next page has no password box, so the browser asks.
  ASSERT_TRUE(TestLoop::runUntil([&] { return address() == server_.url("/done") && !webkit_web_view_is_loading(view_); }));
  std::optional<bool> still;
  FormsScript::hasPassword(view_, [&](bool has) { still = has; });
  ASSERT_TRUE(TestLoop::runUntil([&] { return still.has_value(); }));
  EXPECT_FALSE(*still);

  Passwords passwords(hooks());
  const std::string host = std::string("127.0.0.1");
  // The closing true says that the login came over plain http, and it returns as the last field of
  // the offered Login.
  passwords.onFormSubmitted("tab", false, host, ann, password, true);
  ASSERT_TRUE(TestLoop::runUntil([&] { return passwords.offering().has_value(); }));
  EXPECT_EQ(passwords.offering()->login, (Login{host, ann, password, std::nullopt, true}));
  // Nothing is stored for this user yet, so the offer is for a new login and not for a changed
  // password.
  EXPECT_FALSE(passwords.offering()->changed);
  EXPECT_EQ(Passwords::question(*passwords.offering()), "Save the password for " + ann + " on 127.0.0.1?");
  passwords.savePassword();
  ASSERT_TRUE(TestLoop::runUntil([&] { return !toasts_.empty(); }));
  EXPECT_EQ(toasts_.back(), "Password saved for 127.0.0.1");
  EXPECT_EQ(Vault::password(host, ann), password);
  Vault::remove(host, ann);
}

TEST_F(SignInPage, ASavedLoginIsSuggestedAndFillsBothBoxes) {
  const std::string host = std::string("127.0.0.1");
  const std::string bob = "bob" + mark_;
  // Backtick, ${ and backslash all mean something inside a script string. They must reach the box
  // unchanged. No time of use is stored, so that one found later can only come from the fill.
  ASSERT_TRUE(Vault::save(host, bob, "s`e${x}\\cret", std::nullopt, true));
  Passwords passwords(hooks());
  // Connected before the page loads, so no focus report is missed. The fixture's own slot stays
  // connected beside this one.
  relay_.focused.connect([&](bool, std::optional<FormRelay::Rect> rect, const std::string& origin) {
    if (!FormRelay::sameOrigin(origin, address())) return;  // a report of a document already gone
    if (rect) passwords.onLoginFields("tab", Suggesting::Spot{rect->x, rect->y, rect->w, rect->h});
    else passwords.onLoginFields("tab", std::nullopt);
  });
  load(server_.url("/login"));
  page("document.getElementById('u').focus(); 'ok'");
  ASSERT_TRUE(TestLoop::runUntil([&] { return passwords.suggesting().has_value(); }));
  // This refers to the suggestion held by passwords, which the fill below ends, so it is read only
  // before that.
  const auto& s = *passwords.suggesting();
  EXPECT_EQ(s.host, host);
  EXPECT_TRUE(s.clear);
  EXPECT_GT(s.spot.w, 300);  // the box with its border
  // The host is shared with other tests, so the list may hold more logins than this one.
  auto mine = std::find_if(s.logins.begin(), s.logins.end(), [&](const Login& l) { return l.user == bob; });
  ASSERT_NE(mine, s.logins.end());
  passwords.fill(*mine);
  EXPECT_FALSE(passwords.suggesting().has_value());
  // The fill reaches the page some time after fill() returns, so the box is asked again and again
  // until it has text.
  ASSERT_TRUE(TestLoop::runUntil([&] { return page("document.getElementById('p').value") != ""; }));
  EXPECT_EQ(page("document.getElementById('u').value"), bob);
  EXPECT_EQ(page("document.getElementById('p').value"), "s`e${x}\\cret");
  EXPECT_TRUE(toasts_.empty());
  // The fill records the use.
  ASSERT_TRUE(TestLoop::runUntil([&] {
    for (auto& l : Vault::loginsExact(host))
      if (l.user == bob) return l.used.has_value();
    return false;
  }));
  Vault::remove(host, bob);
}

TEST_F(SignInPage, APageThatMovedToAnotherHostGetsNothing) {
  const std::string host = std::string("127.0.0.1");
  const std::string carol = "carol" + mark_;
  ASSERT_TRUE(Vault::save(host, carol, "secret", std::nullopt, true));
  Passwords passwords(hooks());
  relay_.focused.connect([&](bool, std::optional<FormRelay::Rect> rect, const std::string& origin) {
    if (!FormRelay::sameOrigin(origin, address())) return;  // a report of a document already gone
    // Unlike in the test above, a report without a rect is ignored, so the suggestion stays open
    // while the page moves away.
    if (rect) passwords.onLoginFields("tab", Suggesting::Spot{rect->x, rect->y, rect->w, rect->h});
  });
  load(server_.url("/login"));
  page("document.getElementById('p').focus(); 'ok'");
  ASSERT_TRUE(TestLoop::runUntil([&] { return passwords.suggesting().has_value(); }));
  // A copy, because the suggestion may change or close before the login is used.
  Login picked;
  for (auto& l : passwords.suggesting()->logins)
    if (l.user == carol) picked = l;
  ASSERT_EQ(picked.user, carol);

  // The page goes to another host with the same form before the row is picked; the browser has not
  // caught up with the new address yet, so only the page's own check stands in the way.
  shownAddress_ = server_.url("/login");
  // The same server and the same form under another host name: only the host differs from what the
  // login was saved for.
  const std::string elsewhere = "http://localhost:" + std::to_string(server_.port()) + "/login";
  load(elsewhere);
  ASSERT_TRUE(passwords.suggesting().has_value());
  passwords.fill(picked);
  // One call of the fill hook shows that Passwords did ask the page, so the empty boxes below are
  // the page's own refusal.
  ASSERT_TRUE(TestLoop::runUntil([&] { return fills_ == 1; }));
  // Time for a wrong fill to arrive; without it the boxes would be empty simply because it is too
  // early.
  TestLoop::spin(0.3);
  EXPECT_EQ(page("document.getElementById('u').value"), "");
  EXPECT_EQ(page("document.getElementById('p').value"), "");
  EXPECT_TRUE(toasts_.empty());

  // Once the browser knows the new address, it does not even ask the page.
  shownAddress_.reset();
  // The blur makes the following focus a fresh one, so the page reports its box again, now from
  // localhost.
  page("document.getElementById('p').blur(); document.getElementById('p').focus(); 'ok'");
  TestLoop::spin(0.3);
  EXPECT_FALSE(passwords.suggesting().has_value());  // nothing saved for localhost
  Vault::remove(host, carol);
}

TEST_F(SignInPage, TheFirstVisiblePasswordBoxAndTheLastUserBoxBeforeItMakeThePair) {
  load(server_.url("/pair"));
  std::optional<FormsScript::Filled> filled;
  FormsScript::fill(view_, "new@example.com", "pw", "127.0.0.1", true, [&](FormsScript::Filled f) { filled = f; });
  ASSERT_TRUE(TestLoop::runUntil([&] { return filled.has_value(); }));
  EXPECT_EQ(*filled, FormsScript::Filled::yes);
  EXPECT_EQ(page("document.getElementById('mail').value"), "kept@example.com");  // a user box with text keeps it
  EXPECT_EQ(page("document.getElementById('name').value"), "");
  // The first visible password box is filled and the second stays empty, as does the user box that
  // is not part of the pair. The answer is yes although the user box kept its own text.
  EXPECT_EQ(page("document.getElementById('p1').value"), "pw");
  EXPECT_EQ(page("document.getElementById('p2').value"), "");
  // A fill over https expectations on this http page is refused by the page itself.
  filled.reset();
  FormsScript::fill(view_, "u", "other", "127.0.0.1", false, [&](FormsScript::Filled f) { filled = f; });
  ASSERT_TRUE(TestLoop::runUntil([&] { return filled.has_value(); }));
  EXPECT_EQ(*filled, FormsScript::Filled::elsewhere);
  EXPECT_EQ(page("document.getElementById('p1').value"), "pw");
}

TEST_F(SignInPage, ReturnSendsFromThePairButNotFromASearchBox) {
  load(server_.url("/pair"));
  // A key event made by a script has no default action, so it cannot send the form by itself; a
  // submit report can only come from the forms script. It has to bubble to reach listeners further
  // up in the page.
  const char* enter = "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); 'ok'";
  // The password box has text already, so the search box having the focus is the one thing that
  // keeps Return from sending.
  page("document.getElementById('p1').value = 'pw'; document.getElementById('q').focus(); 'ok'");
  page(enter);
  TestLoop::spin(0.3);
  EXPECT_EQ(sends_, 0);
  page("document.getElementById('p1').focus(); 'ok'");
  page(enter);
  ASSERT_TRUE(TestLoop::runUntil([&] { return sends_ == 1; }));
  EXPECT_EQ(std::get<0>(*sent_), "kept@example.com");
  EXPECT_EQ(std::get<1>(*sent_), "pw");
  // Clicking a checkbox is no send; an empty password box sends nothing either.
  page("document.getElementById('agree').click(); document.getElementById('p1').value = '';"
       "document.getElementById('p1').focus(); 'ok'");
  page(enter);
  TestLoop::spin(0.3);
  EXPECT_EQ(sends_, 1);
}

TEST_F(SignInPage, ANameFirstSignInIsToldWhenItsPasswordBoxShowsAndSettlesInPlace) {
  load(server_.url("/steps"));
  TestLoop::spin(0.3);
  EXPECT_EQ(forms_, 0);
  // The page shows its password box only now, without loading anything, so the script has to
  // notice the change in the document.
  page("askPassword(); 'ok'");
  ASSERT_TRUE(TestLoop::runUntil([&] { return forms_ == 1; }));
  page("signedInPlace(); 'ok'");
  // Settling is reported from the same document: the password box has gone and no new page was
  // loaded.
  ASSERT_TRUE(TestLoop::runUntil([&] { return settled_ == 1; }));
  std::optional<bool> has;
  FormsScript::hasPassword(view_, [&](bool h) { has = h; });
  ASSERT_TRUE(TestLoop::runUntil([&] { return has.has_value(); }));
  EXPECT_FALSE(*has);
}

TEST_F(SignInPage, AHiddenPasswordBoxIsNoSignIn) {
  load(server_.url("/hidden"));
  std::optional<bool> has;
  FormsScript::hasPassword(view_, [&](bool h) { has = h; });
  ASSERT_TRUE(TestLoop::runUntil([&] { return has.has_value(); }));
  EXPECT_FALSE(*has);
  std::optional<FormsScript::Filled> filled;
  FormsScript::fill(view_, "u", "p", "127.0.0.1", true, [&](FormsScript::Filled f) { filled = f; });
  ASSERT_TRUE(TestLoop::runUntil([&] { return filled.has_value(); }));
  // The host and scheme fit, so the answer is no, for want of a visible box, and not elsewhere.
  EXPECT_EQ(*filled, FormsScript::Filled::no);
  TestLoop::spin(0.8);  // past the 700 ms look
  EXPECT_EQ(forms_, 0);
}

TEST_F(SignInPage, TheScriptIsInvisibleToThePage) {
  load(server_.url("/login"));
  EXPECT_EQ(page("typeof window.__tolvaForms"), "undefined");
  // The chain of && keeps a missing window.webkit from throwing, so the answer is "undefined" at
  // whichever step the handler is absent.
  EXPECT_EQ(page("typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brennoForms)"),
            "undefined");
}

}  // namespace
}  // namespace tolva
