/*
 * Puts an extension's permission calls to the API object and checks what they answer, what they
 * grant and what they announce. A context is loaded from the shared test extension, and each call
 * goes out as one of its pages or as a content script. A request for something not yet held stops
 * at the delegate, which records the question in asked and its callback in answers under the same
 * index. The tests play the user by running those callbacks, then look at the call's answer, the
 * context's grants and the recorded events.
 */
#include <gtest/gtest.h>

#include "ExtensionApiHarness.h"
#include "core/ManualClock.h"
#include "extensions/engine/ExtensionPermissions.h"

namespace tolva {
namespace {

using nlohmann::json;
using test::ask;

json J(const char* text) { return json::parse(text); }

class Permissions : public ::testing::Test {
 protected:
  Permissions() {
    auto loaded = contexts.load(test::apiFixture());
    EXPECT_TRUE(loaded) << loaded.error().message;
    // A failed load is reported but doesn't end the constructor, so the context may be null here
    // and the id then stays empty.
    if (loaded) context = *loaded;
    id = context ? context->id() : "";
    gesture = test::pageSender(id);
    gesture.userGesture = true;
  }
  // The answer is shared because a request may be settled long after this returns; the test keeps
  // it and looks again once the delegate has been answered. By default the call counts as made
  // during a user gesture.
  std::shared_ptr<test::Answer> call(const std::string& method, json args = json::array(), bool withGesture = true) {
    return ask(api, withGesture ? gesture : test::pageSender(id), "permissions", method, std::move(args));
  }

  ManualClock clock{1.8e9};
  test::AskingDelegate delegate;
  // Members are built in the order written: the contexts need the delegate and the clock, and the
  // API needs the contexts and the events.
  ExtensionContexts contexts{delegate, clock};
  test::RecordedEvents events;
  ExtensionPermissions api{contexts, events};
  std::shared_ptr<ExtensionContext> context;
  std::string id;
  ExtensionSender gesture;
};

TEST_F(Permissions, ContainsAndGetAllReadTheGrants) {
  EXPECT_EQ(call("getAll")->result,
            J(R"({"permissions": ["alarms", "storage", "tabs"], "origins": ["http://127.0.0.1/*"]})"));
  struct Case {
    const char* asked;
    bool held;
  } cases[] = {
      {R"({"permissions": ["storage"]})", true},
      {R"({"permissions": ["storage", "tabs"], "origins": ["http://127.0.0.1/page/*"]})", true},
      {R"({"permissions": ["bookmarks"]})", false},
      {R"({"origins": ["http://127.0.0.1/*", "https://www.example.org/*"]})", false},
      {R"({})", true},
  };
  for (const auto& c : cases) EXPECT_EQ(call("contains", json::array({J(c.asked)}))->result, c.held) << c.asked;
  // Denying takes effect at once: tabs was held in the cases above and no longer is.
  context->deny("tabs");
  EXPECT_EQ(call("contains", json::array({J(R"({"permissions": ["tabs"]})")}))->result, false);
  EXPECT_EQ(*call("contains", json::array({J(R"({"permissions": ["nonsense"]})")}))->error,
            "'nonsense' is not a recognized permission.");
  EXPECT_NE(call("contains", json::array({J(R"({"origins": ["not a pattern"]})")}))->error->find("Invalid value for origin pattern not a pattern"),
            std::string::npos);
}

TEST_F(Permissions, RequestNeedsAGestureAndAnOptionalPermission) {
  // Bookmarks may be requested, as later tests do, so the missing gesture is the only reason for
  // this refusal.
  EXPECT_EQ(*call("request", json::array({J(R"({"permissions": ["bookmarks"]})")}), false)->error,
            "This function must be called during a user gesture");
  EXPECT_EQ(*call("request", json::array({J(R"({"permissions": ["downloads"]})")}))->error,
            "Only permissions specified in the manifest may be requested.");
  EXPECT_EQ(*call("request", json::array({J(R"({"origins": ["https://elsewhere.test/*"]})")}))->error,
            "Only permissions specified in the manifest may be requested.");
  // None of the refusals above may reach the user.
  EXPECT_TRUE(delegate.asked.empty());
  // What is held already is answered at once, without a question.
  const auto held = call("request", json::array({J(R"({"permissions": ["storage"], "origins": ["http://127.0.0.1/*"]})")}));
  EXPECT_EQ(held->result, true);
  EXPECT_TRUE(delegate.asked.empty());
  // The same getAll that answers a page with an object gives a content script none.
  EXPECT_FALSE(ask(api, test::contentSender(id), "permissions", "getAll")->result.is_object());
}

TEST_F(Permissions, TheDelegatesAnswerIsAppliedAndAnnounced) {
  const auto answer =
      call("request", json::array({J(R"({"permissions": ["bookmarks", "history"], "origins": ["https://www.example.org/*"]})")}));
  // One request becomes two questions: the named permissions first, and the origins only once
  // those are granted. The call stays open until the second is answered.
  ASSERT_EQ(delegate.asked.size(), 1u);
  EXPECT_EQ(delegate.asked[0], (std::set<std::string>{"bookmarks", "history"}));
  EXPECT_FALSE(answer->answered);  // waits for the user
  delegate.answers[0](PermissionAnswer{{"bookmarks", "history"}, std::nullopt});
  ASSERT_EQ(delegate.asked.size(), 2u);
  EXPECT_EQ(delegate.asked[1], std::set<std::string>{"https://www.example.org/*"});
  delegate.answers[1](PermissionAnswer{{"https://www.example.org/*"}, std::nullopt});
  ASSERT_TRUE(answer->answered);
  EXPECT_EQ(answer->result, true);
  EXPECT_TRUE(context->has("bookmarks"));
  // Both answers are gathered into a single event that lists permissions and origins together.
  ASSERT_EQ(events.named("permissions.onAdded").size(), 1u);
  EXPECT_EQ(events.named("permissions.onAdded")[0].args,
            J(R"([{"permissions": ["bookmarks", "history"], "origins": ["https://www.example.org/*"]}])"));

  // Removing gives back optional ones only.
  EXPECT_EQ(*call("remove", json::array({J(R"({"permissions": ["storage"]})")}))->error, "You cannot remove required permissions.");
  EXPECT_EQ(*call("remove", json::array({J(R"({"permissions": ["downloads"]})")}))->error,
            "Optional permissions must be listed in extension manifest.");
  EXPECT_EQ(call("remove", json::array({J(R"({"permissions": ["history"], "origins": ["https://*.example.org/*"]})")}))->result, true);
  EXPECT_FALSE(context->has("history"));
  EXPECT_TRUE(context->has("bookmarks"));
  ASSERT_EQ(events.named("permissions.onRemoved").size(), 1u);
  EXPECT_EQ(events.named("permissions.onRemoved")[0].args,
            J(R"([{"permissions": ["history"], "origins": ["https://www.example.org/*"]}])"));
}

TEST_F(Permissions, ARefusalAnswersFalseAndAnnouncesNothing) {
  const auto answer = call("request", json::array({J(R"({"permissions": ["bookmarks", "history"]})")}));
  ASSERT_EQ(delegate.answers.size(), 1u);
  // Granting history but not bookmarks makes the call answer false, as not all of it was given.
  // History is kept all the same and announced, which is the one onAdded event counted below.
  delegate.answers[0](PermissionAnswer{{"history"}, std::nullopt});  // only part of it
  ASSERT_TRUE(answer->answered);
  EXPECT_EQ(answer->result, false);
  EXPECT_TRUE(context->has("history"));
  EXPECT_FALSE(context->has("bookmarks"));
  EXPECT_EQ(events.named("permissions.onAdded").size(), 1u);
  const auto refused = call("request", json::array({J(R"({"permissions": ["bookmarks"]})")}));
  // An empty answer grants nothing, so the count of events stays at one.
  delegate.answers[1](PermissionAnswer{});
  EXPECT_EQ(refused->result, false);
  EXPECT_EQ(events.named("permissions.onAdded").size(), 1u);
}

TEST_F(Permissions, AnAnswerAfterUnloadGrantsNothing) {
  const auto answer = call("request", json::array({J(R"({"permissions": ["bookmarks"]})")}));
  // The question is still open when the extension goes. Its callback must still settle the call,
  // with false, and add no grant to announce.
  contexts.unload(id);
  delegate.answers[0](PermissionAnswer{{"bookmarks"}, std::nullopt});
  ASSERT_TRUE(answer->answered);
  EXPECT_EQ(answer->result, false);
  EXPECT_TRUE(events.named("permissions.onAdded").empty());
}

}  // namespace
}  // namespace tolva
