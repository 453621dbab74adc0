#include <gtest/gtest.h>

#include <cmath>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::sizedPage;
using tolva::test::TestServer;

namespace {

const char* const signInForm = R"(<form method="post" action="/welcome">
  <input id="user" name="user" autocomplete="off" style="position:absolute;left:40px;top:40px;width:220px;height:30px">
  <input id="pass" name="pass" type="password" style="position:absolute;left:40px;top:100px;width:220px;height:30px">
  <button id="go" type="submit" style="position:absolute;left:40px;top:160px;width:120px;height:30px">Sign in</button>
</form>)";

struct Site {
  TestServer server;
  std::vector<std::string> posts;  // bodies the sign-in form sent
  Site() {
    server.page("/signin", sizedPage("Sign in", signInForm));
    server.handle("/welcome", [this](const TestServer::Request& request) {
      posts.push_back(request.body);
      TestServer::Reply reply;
      reply.body = "<!doctype html><title>Welcome</title><p>Signed in.</p>";
      return reply;
    });
  }
};

json probe(LiveTolva& tolva) { return tolva.ask({{"do", "probe"}}, 10); }

json eval(LiveTolva& tolva, const std::string& id, const std::string& js) {
  return tolva.ask({{"do", "eval"}, {"id", id}, {"js", js}}, 10)["value"];
}

json boxes(LiveTolva& tolva, const std::string& id) {
  return eval(tolva, id, "[document.getElementById('user').value, document.getElementById('pass').value]");
}

enum class Send { returnKey, click };
enum class Pick { click, downReturn };

struct Case {
  const char* name;
  Send send;
  Pick pick;
};

class Logins : public ::testing::TestWithParam<Case> {};

// A sign-in typed with real keys brings the save question; saved, the login is listed under the user box
// on the next visit and fills both boxes when picked, and no empty form is sent.
TEST_P(Logins, SignInIsOfferedSavedListedAndFilled) {
  const Case c = GetParam();
  Site site;
  LiveTolva tolva(LiveTolva::probeFor(std::string("logins-") + c.name));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(LiveTabs::load(tolva, id, site.server.url("/signin"), "Sign in"));

  ASSERT_TRUE(LiveTabs::clickElement(tolva, id, "user"));
  ASSERT_TRUE(tolva.until([&] { return eval(tolva, id, "document.activeElement.id") == "user"; }, 10));
  ASSERT_TRUE(tolva.hands.type("ada"));
  ASSERT_TRUE(LiveTabs::clickElement(tolva, id, "pass"));
  ASSERT_TRUE(tolva.until([&] { return eval(tolva, id, "document.activeElement.id") == "pass"; }, 10));
  ASSERT_TRUE(tolva.hands.type("s3cret"));
  ASSERT_TRUE(tolva.until([&] { return boxes(tolva, id) == json::array({"ada", "s3cret"}); }, 10));
  if (c.send == Send::returnKey) {
    ASSERT_TRUE(tolva.hands.key("Return"));
  } else {
    ASSERT_TRUE(LiveTabs::clickElement(tolva, id, "go"));
  }
  ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0]["title"] == "Welcome"; }, 20));
  ASSERT_EQ(site.posts.size(), 1u);

  json state;
  ASSERT_TRUE(tolva.until([&] {
    state = probe(tolva);
    return state["offering"] == true && !state["offerButtons"].empty();
  }, 15)) << state.dump();
  json save;
  for (const auto& button : state["offerButtons"])
    if (button["text"] == "Save") save = button["frame"];
  ASSERT_TRUE(tolva.clickIn(save)) << state.dump();
  ASSERT_TRUE(tolva.until([&] { return probe(tolva)["offering"] == false; }, 10));

  // The next visit: the user box lists the saved login.
  ASSERT_TRUE(LiveTabs::load(tolva, id, site.server.url("/signin"), "Sign in"));
  ASSERT_TRUE(LiveTabs::clickElement(tolva, id, "user"));
  ASSERT_TRUE(tolva.until([&] {
    state = probe(tolva);
    return state["suggesting"] == true && state["accountRows"].size() == 1;
  }, 15)) << state.dump();
  ASSERT_NE(state["accountRows"][0]["text"].get<std::string>().find("ada"), std::string::npos) << state.dump();

  if (c.pick == Pick::click) {
    ASSERT_TRUE(tolva.clickIn(state["accountRows"][0]["frame"])) << state.dump();
  } else {
    ASSERT_TRUE(tolva.hands.key("Down"));
    ASSERT_TRUE(tolva.hands.key("Return"));
  }
  json filled;
  EXPECT_TRUE(tolva.until([&] {
    filled = boxes(tolva, id);
    return filled == json::array({"ada", "s3cret"});
  }, 10)) << filled.dump() << state.dump();
  EXPECT_TRUE(tolva.until([&] { return probe(tolva)["suggesting"] == false; }, 10));
  // Nothing was sent with the boxes empty, nor at all by picking.
  EXPECT_EQ(site.posts.size(), 1u);
  EXPECT_EQ(LiveTabs::list(tolva)[0]["title"], "Sign in");
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

// A sign-in page as sites often have it: the form posts to "/login", which answers 303 to the next page.
struct RedirectingSite {
  TestServer server;
  int posts = 0;
  RedirectingSite() {
    server.page("/login.html", sizedPage("Sign in", R"(<form method="post" action="/login">
  <input id="u" name="u" style="position:absolute;left:40px;top:40px;width:220px;height:30px">
  <input id="p" name="p" type="password" style="position:absolute;left:40px;top:100px;width:220px;height:30px">
  <button type="submit" style="position:absolute;left:40px;top:160px;width:120px;height:30px">Sign in</button>
</form>)"));
    server.handle("/login", [this](const TestServer::Request&) {
      ++posts;
      TestServer::Reply reply;
      reply.status = 303;
      reply.headers["Location"] = "/welcome.html";
      return reply;
    });
    server.page("/welcome.html", "<!doctype html><title>Welcome</title><p>Signed in.</p>");
  }
};

// The first sign-in of a fresh start, all by hand: a profile that is only welcomed (its block list compiles
// at this start), the address typed without its scheme into the field the window opens with, the user box
// clicked, Escape, the boxes filled with Tab between them and the form sent with Return. The save
// question comes, with its buttons.
TEST(FirstSignIn, OfAFreshStartIsOffered) {
  RedirectingSite site;
  LiveTolva tolva(LiveTolva::probeFor("logins-first"), false);
  tolva.run.rulesCompiled = false;
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  const std::string address = site.server.url("/login.html");
  ASSERT_TRUE(tolva.hands.type(address.substr(address.find("://") + 3)));
  ASSERT_TRUE(tolva.hands.key("Return"));
  ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0]["title"] == "Sign in"; }, 30));

  ASSERT_TRUE(LiveTabs::clickElement(tolva, id, "u"));
  ASSERT_TRUE(tolva.hands.key("Escape"));
  ASSERT_TRUE(tolva.until([&] { return eval(tolva, id, "document.activeElement.id") == "u"; }, 10));
  ASSERT_TRUE(tolva.hands.type("ada"));
  ASSERT_TRUE(tolva.hands.key("Tab"));
  ASSERT_TRUE(tolva.hands.type("s3cret"));
  ASSERT_TRUE(tolva.until([&] {
    return eval(tolva, id, "[document.getElementById('u').value, document.getElementById('p').value]") ==
           json::array({"ada", "s3cret"});
  }, 10));
  ASSERT_TRUE(tolva.hands.key("Return"));
  ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0]["title"] == "Welcome"; }, 20));
  ASSERT_EQ(site.posts, 1);

  json state;
  EXPECT_TRUE(tolva.until([&] {
    state = probe(tolva);
    return state["offering"] == true && !state["offerButtons"].empty();
  }, 15)) << state.dump();
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

INSTANTIATE_TEST_SUITE_P(Live, Logins,
                         ::testing::Values(Case{"return-click", Send::returnKey, Pick::click},
                                           Case{"click-downreturn", Send::click, Pick::downReturn}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (auto& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
