/*
 * Checks the extension API objects as a group: which one answers each namespace, what is left
 * after an extension is removed, and which granted permissions come back after a restart. Requests
 * go through ask() directly to an API object on behalf of a page sender, and the tests move time
 * by advancing the manual clock. The last test stands apart: it cuts the namespace table out of
 * the page script, evaluates it in a bare JavaScriptCore context and compares its getMessage with
 * ExtensionLocales::fill.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <jsc/jsc.h>
#include <sstream>

#include "ExtensionApiHarness.h"
#include "TempDir.h"
#include "core/ManualClock.h"
#include "extensions/engine/ExtensionApis.h"
#include "extensions/engine/ExtensionLocales.h"
#include "WebKitFirst.h"

namespace tolva {
namespace {

using nlohmann::json;
using test::ask;

// Declaration order matters: contexts is built from delegate and clock, and apis from contexts,
// events, clock and folder, so each must come after what it is built from.
class Apis : public ::testing::Test {
 protected:
  std::shared_ptr<ExtensionContext> load() {
    auto loaded = contexts.load(test::apiFixture());
    // A failed load is recorded with its message but does not end the test; the caller then gets
    // null.
    EXPECT_TRUE(loaded) << loaded.error().message;
    return loaded ? *loaded : nullptr;
  }

  test::TempDir folder;
  ManualClock clock{1.8e9};
  test::AskingDelegate delegate;
  ExtensionContexts contexts{delegate, clock};
  test::RecordedEvents events;
  ExtensionApis apis{contexts, events, clock, folder / "Extension Storage", true};
};

TEST_F(Apis, EachNamespaceHasOneAnswer) {
  for (const char* space : {"storage.local", "storage.sync", "storage.session", "storage.managed", "alarms", "permissions", "i18n",
                            "tabs", "windows"}) {
    int answering = 0;
    // Each answers() adds 0 or 1, so the sum is the number of APIs claiming the namespace.
    for (auto* api : apis.all()) answering += api->answers(space);
    EXPECT_EQ(answering, 1) << space;
  }
  // A namespace has to match as a whole: "storage" without its area, an unknown area and the empty
  // string are claimed by none.
  for (const char* space : {"runtime", "bookmarks", "storage", "storage.other", ""})
    for (auto* api : apis.all()) EXPECT_FALSE(api->answers(space)) << space;
}

TEST_F(Apis, RemovingAnExtensionTakesItsItemsAndAlarms) {
  auto context = load();
  const auto sender = test::pageSender(context->id());
  ask(apis.storage(), sender, "storage.local", "set", json::array({{{"a", 1}}}));
  ask(apis.alarms(), sender, "alarms", "create", json::array({"x", {{"delayInMinutes", 5}}}));
  const auto id = context->id();
  // Gives up the test's own reference first, so that it does not keep the context alive through
  // the unload and erase.
  context.reset();
  contexts.unload(id);
  apis.erase(id);
  EXPECT_FALSE(std::filesystem::exists(apis.databases().file(id)));
  context = load();
  // The sender made before the removal is used again, which relies on the fixture getting the same
  // id on its second load.
  EXPECT_EQ(ask(apis.storage(), sender, "storage.local", "get")->result, json::object());
  EXPECT_EQ(apis.alarms().count(id), 0u);
  // The alarm was set 5 minutes, or 300 seconds, ahead; 600 seconds pass that time, so a surviving
  // alarm would have come due.
  clock.advance(600);
  EXPECT_TRUE(events.named("alarms.onAlarm").empty());
}

TEST_F(Apis, OptionalGrantsOutliveARestartUntilTheyRunOut) {
  auto context = load();
  const auto id = context->id();
  auto sender = test::pageSender(id);
  sender.userGesture = true;
  ExtensionApi* permissions = nullptr;
  for (auto* api : apis.all())
    if (api->answers("permissions")) permissions = api;
  ASSERT_TRUE(permissions);
  // Makes one request and answers it as the user would. Each completion is moved out and popped
  // before it is called, because the call may put the next question's completion into the same
  // list.
  auto request = [&](const char* asked, std::set<std::string> granted, std::optional<double> expiry) {
    const auto answer = ask(*permissions, sender, "permissions", "request", json::array({json::parse(asked)}));
    ASSERT_FALSE(delegate.answers.empty());
    auto done = std::move(delegate.answers.back());
    delegate.answers.pop_back();
    done(PermissionAnswer{std::move(granted), expiry});
    if (!answer->answered) {  // origins are a second question
      auto more = std::move(delegate.answers.back());
      delegate.answers.pop_back();
      more(PermissionAnswer{{"https://www.example.org/*"}, std::nullopt});
    }
    EXPECT_TRUE(answer->answered);
  };
  request(R"({"permissions": ["bookmarks"], "origins": ["https://www.example.org/*"]})", {"bookmarks"}, std::nullopt);
  request(R"({"permissions": ["history"]})", {"history"}, clock.wallNow() + 3600);
  context.reset();
  contexts.unload(id);
  {
    // A second ExtensionApis over the same folder plays the restarted program. It exists before
    // the extension is loaded, and the grants must come from what the first one stored.
    ExtensionApis restarted{contexts, events, clock, folder / "Extension Storage", true};
    context = load();
    EXPECT_TRUE(context->has("bookmarks"));
    EXPECT_TRUE(context->has("history"));
    EXPECT_TRUE(context->hasAccessToURL("https://www.example.org/page"));
    // Taken back, and run out: neither comes back next time.
    context->forget("bookmarks");
    context.reset();
    contexts.unload(id);
  }
  // One second past the 3600 given to "history".
  clock.advance(3601);
  ExtensionApis again{contexts, events, clock, folder / "Extension Storage", true};
  context = load();
  EXPECT_FALSE(context->has("bookmarks"));
  EXPECT_FALSE(context->has("history"));
  EXPECT_TRUE(context->hasAccessToURL("https://www.example.org/page"));
  EXPECT_TRUE(context->has("storage"));
}

// Pages answer getMessage themselves from the templates: the page script must fill them exactly as the
// browser does.
TEST(ApiSpacesScript, GetMessageInPagesFillsAsTheBrowserDoes) {
  std::ifstream in(std::string(TOLVA_SOURCE_RESOURCES) + "/extensions/ExtensionApi.js");
  ASSERT_TRUE(in);
  std::stringstream script;
  script << in.rdbuf();
  // The namespaces' table alone, as an expression.
  const std::string text = script.str();
  const std::string opening = "const described = ";
  const auto begin = text.find(opening);
  ASSERT_NE(begin, std::string::npos);
  const auto end = text.find("\n  };\n", begin);
  ASSERT_NE(end, std::string::npos);
  // The closing text is found at its line break, and end + 4 takes in that break, two spaces and
  // the brace but not the semicolon. The parentheses make the braces an object expression instead
  // of a block.
  const std::string table = "(" + text.substr(begin + opening.size(), end + 4 - begin - opening.size()) + ")";
  test::webKitFirst();
  JSCContext* js = jsc_context_new();
  JSCValue* spaces = jsc_context_evaluate(js, table.c_str(), -1);
  ASSERT_TRUE(jsc_value_is_object(spaces));
  struct Case {
    const char* text;
    std::vector<std::string> substitutions;
  } cases[] = {
      {"plain", {}},
      {"$1 and $2 cost $$$3", {"Tea", "cake", "5"}},
      {"$1 and $2 cost $$$3", {"Tea"}},
      {"$$1 is not $1", {"x"}},
      {"end with $", {"x"}},
      {"$9$8", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (const auto& c : cases) {
    // The message is stored as "m" and asked for as "M", so the lookup has to ignore case. dump()
    // also quotes the text as a script literal.
    const json data = {{"i18n", {{"messages", {{"m", c.text}}}}}};
    const auto call = "(function(spaces){return spaces.i18n.local.getMessage(" + data.dump() + ", 'M', " +
                      json(c.substitutions).dump() + ");})";
    JSCValue* function = jsc_context_evaluate(js, call.c_str(), -1);
    JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, spaces, G_TYPE_NONE);
    char* text = jsc_value_to_string(result);
    // No expected text is written down: a case proves that script and browser agree, not what the
    // right filling is.
    EXPECT_EQ(std::string(text), ExtensionLocales::fill(c.text, c.substitutions)) << c.text;
    g_free(text);
    g_object_unref(result);
    g_object_unref(function);
  }
  g_object_unref(spaces);
  g_object_unref(js);
}

}  // namespace
}  // namespace tolva
