// WebKit's own compiler is the judge of what the converter emits: one refused rule fails a whole list.
#include <gtest/gtest.h>

#include <webkit/webkit.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "TestLoop.h"
#include "shield/FilterConverter.h"
#include "shield/ListAssembly.h"
#include "shield/Shield.h"

namespace tolva {
namespace {

// Filled in by the save callback. A refused list leaves filter null and puts WebKit's message in
// error.
struct CompileResult {
  bool done = false;
  WebKitUserContentFilter* filter = nullptr;
  std::string error;
};

// Turns WebKit's asynchronous save, which also compiles the list, into a plain call by running the
// test loop until the callback has fired. If time runs out, done stays false, so callers assert it
// before they read the rest. A filter that comes back belongs to the caller, who must unref it.
CompileResult compile(const std::string& json, const std::filesystem::path& folder, const std::string& id) {
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
  CompileResult result;
  // g_bytes_new copies the text, so the JSON string does not have to outlive the save.
  GBytes* bytes = g_bytes_new(json.data(), json.size());
  webkit_user_content_filter_store_save(
      store, id.c_str(), bytes, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<CompileResult*>(data);
        GError* error = nullptr;
        out->filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), res, &error);
        if (error) {
          out->error = error->message;
          g_error_free(error);
        }
        // Set last, because the waiting loop takes it as the sign that filter and error are final.
        out->done = true;
      },
      &result);
  // Gives up this function's own reference; the save call does not take it over.
  g_bytes_unref(bytes);
  test::TestLoop::runUntil([&] { return result.done; }, 180);
  g_object_unref(store);
  return result;
}

// Builds a JSON array from one converted rule per line and appends two host rules, one from a
// hosts-file line and one from a bare name.
std::string listOf(const std::vector<std::string>& lines) {
  std::string json = "[";
  for (const auto& line : lines) {
    auto rule = FilterConverter::convert(line);
    EXPECT_TRUE(rule.has_value()) << line;
    // A line that does not convert is reported and skipped, so the other lines are still checked.
    if (!rule) continue;
    // A length above 1 means that a rule already follows the opening bracket and a comma is due.
    if (json.size() > 1) json += ",";
    json += rule->json();
  }
  for (const auto& rule : FilterConverter::hostRules({"0.0.0.0 ads.example.test\nmalware.example.test\n"})) {
    // This comma is unconditional, so at least one of the lines must have converted before the
    // host rules are added.
    json += ",";
    json += rule.json();
  }
  return json + "]";
}

TEST(ShieldCompile, EveryRuleShapeTheConverterEmitsCompiles) {
  test::TempDir dir;
  // One line per shape: host anchors with and without tails and end anchors, start anchors, wildcards,
  // every resource type, both load types, if- and unless-domains (also IDNA), element hiding with and
  // without domains, exceptions.
  std::string json = listOf({
      "||ads.example.test^",
      "||example.*^",
      "||cdn.example.test^*/ad.js",
      "||example.test/banner/*.gif|",
      "||example.test/path?q=1&x={a}+b",
      "|https://tracker.example.test/pixel.gif",
      "|http://example.test/ad|",
      "/adserver/*/banner.",
      "-ad-banner.",
      "*/ads/*$script,domain=example.test|news.example.test",
      "||ads.example.test^$script,image,stylesheet,object,xmlhttprequest,media,font,subdocument,other,websocket,ping,fetch",
      "||ads.example.test^$third-party",
      "||ads.example.test^$1p,image",
      "||ads.example.test^$domain=~example.test|~other.test",
      "||ads.example.test^$domain=bücher.example",
      "##.ad-banner",
      "example.test,news.example.test##div[id^=\"ad_\"] > .sponsor",
      "BÜCHER.example,~sub.example.test##.ad",
      "@@||example.test^$document",
      "@@||cdn.example.test/ads.js$script,domain=example.test",
      "@@|https://example.test/ok.gif|",
      "@@*/allowed/*$popup",
      "/Banner.js$match-case",
  });
  auto result = compile(json, dir / "store", "shapes");
  ASSERT_TRUE(result.done);
  // WebKit's message is printed on failure, since the null pointer alone does not say which rule
  // shape was refused.
  EXPECT_NE(result.filter, nullptr) << result.error;
  if (result.filter) webkit_user_content_filter_unref(result.filter);
}

TEST(ShieldCompile, TheBundledListCompilesAsAWhole) {
  auto path = Shield::resourceFile("ublock.json");
  ASSERT_TRUE(path.has_value());
  std::ifstream in(*path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string json = buffer.str();

  auto metaPath = Shield::resourceFile("meta.json");
  ASSERT_TRUE(metaPath.has_value());
  std::ifstream metaIn(*metaPath);
  auto meta = nlohmann::json::parse(metaIn);
  auto rules = nlohmann::json::parse(json);
  // The counts in meta.json are compared with the rules themselves, so the two bundled files have
  // to be regenerated together.
  EXPECT_EQ(meta["total"].get<std::size_t>(), rules.size());
  EXPECT_EQ(meta["blocks"].get<std::size_t>() + meta["cosmetics"].get<std::size_t>() +
                meta["exceptions"].get<std::size_t>(),
            rules.size());
  EXPECT_EQ(Shield::countRules(json), rules.size());
  EXPECT_LE(rules.size(), ListAssembly::cap);
  // A list missing from the counts reads as 0 and fails just like an empty one.
  for (const char* name : {"easylist", "easyprivacy", "ublock-filters", "ublock-badware", "ublock-privacy",
                           "ublock-quick-fixes", "ublock-unbreak", "hosts"})
    EXPECT_GT(meta["lists"].value(name, 0), 0) << name;

  // Host rules first, then host-anchored blocks without types, other blocks, element hiding, exceptions.
  auto rank = [](const nlohmann::json& rule) {
    const auto& trigger = rule["trigger"];
    std::string type = rule["action"]["type"];
    if (type == "css-display-none") return 3;
    if (type == "ignore-previous-rules") return 4;
    std::string filter = trigger["url-filter"];
    // Rank 1 covers the built-in hosts as well as the host-anchored blocks taken from lists, as
    // both start with the same pattern and name no resource type. The loop below tells the hosts
    // apart by their number.
    return filter.rfind("^https?://", 0) == 0 && !trigger.contains("resource-type") ? 1 : 2;
  };
  const std::size_t hosts = meta["hosts"].get<std::size_t>();
  ASSERT_LE(hosts, rules.size());
  for (std::size_t i = 0; i < hosts; ++i) {
    ASSERT_EQ(rank(rules[i]), 1) << rules[i].dump();
    // A host rule's trigger has the url-filter as its sole member, so it carries no types, load
    // types or domains.
    EXPECT_EQ(rules[i]["trigger"].size(), 1u) << rules[i].dump();
  }
  // Comparing neighbours is enough: if no rank is lower than the one before it, the whole list is
  // in order. Starting at 1 keeps i - 1 inside the array.
  for (std::size_t i = 1; i < rules.size(); ++i)
    ASSERT_LE(rank(rules[i - 1]), rank(rules[i])) << "rule " << i << ": " << rules[i].dump();
  // The blocks overflow the cap, yet every exception keeps its room: the sites the lists spare still work.
  EXPECT_EQ(rules.size(), ListAssembly::cap);
  // A large number is asked for because a cap that simply cut the tail would remove the exceptions
  // first, as they stand last.
  EXPECT_GT(meta["exceptions"].get<std::size_t>(), 1000u);
  EXPECT_EQ(rank(rules.back()), 4);

  test::TempDir dir;
  // The text is handed over exactly as read from the bundled file, so the result speaks for the
  // list that is shipped and not for a re-encoded copy.
  auto result = compile(json, dir / "store", "bundled");
  ASSERT_TRUE(result.done);
  EXPECT_NE(result.filter, nullptr) << result.error;
  if (result.filter) webkit_user_content_filter_unref(result.filter);
}

}  // namespace
}  // namespace tolva
