#include <gtest/gtest.h>

#include <string>

#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

// Every pair is [insert, idle], both from the same mark, so the idle moment never comes before the
// insertion ended.
void expectPairs(const json& ms, size_t count) {
  ASSERT_TRUE(ms.is_array()) << ms.dump();
  ASSERT_EQ(ms.size(), count) << ms.dump();
  for (const auto& pair : ms) {
    ASSERT_TRUE(pair.is_array() && pair.size() == 2 && pair[0].is_number() && pair[1].is_number()) << ms.dump();
    EXPECT_GE(pair[0].get<double>(), 0);
    EXPECT_GE(pair[1].get<double>(), pair[0].get<double>());
  }
}

}  // namespace

// "field" types into the address field through the field's own text: character by character it gives one
// timing pair per character, at once one pair; with "go" the current tab goes to what was typed.
TEST(AddressFieldCommand, TypesIntoTheFieldAndSubmits) {
  TestServer server;
  server.page("/there", "<!doctype html><title>There</title><p>there");
  LiveTolva tolva(LiveTolva::probeFor("field"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));

  const json each = tolva.ask({{"do", "field"}, {"text", "ab"}, {"type", true}});
  expectPairs(each["ms"], 2);
  EXPECT_EQ(each["typed"], "ab") << each.dump();
  EXPECT_EQ(each["field"].get<std::string>().rfind("ab", 0), 0u) << each.dump();
  EXPECT_TRUE(each["offers"].is_array()) << each.dump();
  EXPECT_FALSE(each.contains("returned")) << each.dump();

  const std::string url = server.url("/there");
  const json went = tolva.ask({{"do", "field"}, {"text", url}, {"go", true}});
  expectPairs(went["ms"], 1);
  EXPECT_TRUE(went["viewWasBuilt"].is_boolean()) << went.dump();
  EXPECT_GE(went.value("returned", -1.0), 0) << went.dump();
  EXPECT_GE(went.value("rested", -1.0), went.value("returned", 0.0)) << went.dump();
  EXPECT_GE(went.value("loading", -1.0), 0) << went.dump();
  EXPECT_TRUE(tolva.until([&] {
    for (const auto& tab : json(tolva.ask({{"do", "tabs"}})["tabs"]))
      if (tab.value("active", false)) return tab.value("title", "") == "There";
    return false;
  }, 30)) << went.dump() << tolva.ask({{"do", "tabs"}}).dump();

  const std::string refusal = "field needs some text";
  for (const json& text : {json(), json(""), json(5), json::array({"a"})}) {
    json request = {{"do", "field"}};
    if (!text.is_null()) request["text"] = text;
    EXPECT_EQ(tolva.ask(request), json({{"error", refusal}})) << request.dump();
  }
  EXPECT_EQ(tolva.crashLog(), "");
}
