// The segments service: what it asks the server, what it keeps from the answer, when it asks again, and
// the replies the page script gets.
#include <gtest/gtest.h>

#include <glib.h>

#include <nlohmann/json.hpp>

#include "TestLoop.h"
#include "TestServer.h"
#include "shield/SponsorRelay.h"
#include "shield/SponsorSegments.h"

namespace tolva {
namespace {

using Segment = SponsorSegments::Segment;
using Response = SponsorSegments::Response;

// A transport that holds every request until the test answers it.
struct HeldTransport {
  // One request as the service sent it, with the callback that will deliver its answer.
  struct Held {
    SponsorSegments::Request request;
    std::function<void(std::optional<Response>)> done;
  };
  std::vector<Held> held;
  // The returned function points back at this object, so the transport has to outlive the service
  // that uses it. The tests declare it first for that reason.
  SponsorSegments::Transport transport() {
    return [this](const SponsorSegments::Request& request, std::function<void(std::optional<Response>)> done) {
      held.push_back({request, std::move(done)});
    };
  }
  // Requests are numbered from 0 in the order sent, and at() throws if that one was never made.
  // The callback runs inside this call, so the results can be checked right after it without a
  // main loop.
  void answer(std::size_t index, std::optional<Response> response) { held.at(index).done(std::move(response)); }
};

// The heard flag separates an answer without segments from no answer yet; the vector is empty in
// both cases.
struct Outcome {
  bool heard = false;
  std::vector<Segment> segments;
};

// Writes into the caller's object by reference, so the outcome must live until the service has
// answered.
SponsorSegments::Done into(Outcome& outcome) {
  return [&outcome](const std::vector<Segment>& segments) {
    outcome.heard = true;
    outcome.segments = segments;
  };
}

// Puts another video with an empty list first, so a reader that took the first entry instead of
// looking for the id would find nothing.
std::string answerFor(const std::string& id, const nlohmann::json& segments) {
  return nlohmann::json::array({{{"videoID", "zzzzzzzzzzz"}, {"segments", nlohmann::json::array()}},
                                {{"videoID", id}, {"segments", segments}}})
      .dump();
}

// The length of the id is what counts, not its characters: "abc!efgh*jk" has 11 and is asked,
// while 10 or 12 plain letters are not. An empty category set also stops the question before the
// transport is reached.
TEST(SponsorSegments, OnlyElevenCharacterIdsAndSomeCategoryAreAsked) {
  struct Case {
    std::string id;
    std::set<std::string> categories;
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {"abcdefghij", {"sponsor"}, 0},    // 10 characters
      {"abcdefghijkl", {"sponsor"}, 0},  // 12 characters
      {"abcdefghijk", {}, 0},            // no category
      {"abc!efgh*jk", {"sponsor"}, 1},   // the page's pattern does not matter here
      {"dQw4w9WgXcQ", {"sponsor"}, 1},
  };
  for (const auto& c : cases) {
    HeldTransport wire;
    SponsorSegments service("https://segments.example", wire.transport());
    Outcome outcome;
    service.segments(c.id, c.categories, into(outcome));
    EXPECT_EQ(service.requestsSent(), c.requests) << c.id;
    // Nothing has answered the transport at this point, so having heard already means that the
    // service called back by itself, within the call.
    EXPECT_EQ(outcome.heard, c.requests == 0) << c.id << ": an unasked question is answered at once";
    if (c.requests == 0) {
      EXPECT_TRUE(outcome.segments.empty());
    }
  }
}

// std::set keeps the names sorted, so the order in which a caller lists the categories does not
// matter: music_offtopic, intro, filler gives filler, intro, music_offtopic in both key and query.
// Equal sets therefore share one key.
TEST(SponsorSegments, TheKeyAndTheQueryHoldTheSetInOrder) {
  struct Case {
    std::set<std::string> categories;
    std::string key;
    std::string categoriesParameter;  // decoded
  };
  const std::vector<Case> cases = {
      {{"sponsor"}, "dQw4w9WgXcQ|sponsor", R"(["sponsor"])"},
      {{"sponsor", "selfpromo"}, "dQw4w9WgXcQ|selfpromo,sponsor", R"(["selfpromo","sponsor"])"},
      {{"music_offtopic", "intro", "filler"}, "dQw4w9WgXcQ|filler,intro,music_offtopic",
       R"(["filler","intro","music_offtopic"])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SponsorSegments::requestKey("dQw4w9WgXcQ", c.categories), c.key);
    auto request = SponsorSegments::request("https://segments.example", "dQw4w9WgXcQ", c.categories);
    // The query stays percent-encoded here because g_uri_parse_params decodes it afterwards;
    // decoding before the split could turn an escaped "&" into a separator.
    GUri* uri = g_uri_parse(request.url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    ASSERT_NE(uri, nullptr) << request.url;
    GHashTable* params = g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(g_hash_table_lookup(params, "categories"))), c.categoriesParameter);
    EXPECT_EQ(std::string(static_cast<const char*>(g_hash_table_lookup(params, "actionTypes"))), R"(["skip"])");
    EXPECT_EQ(std::string(static_cast<const char*>(g_hash_table_lookup(params, "service"))), "YouTube");
    // The id itself never travels: only four hex digits of its hash.
    EXPECT_EQ(std::string(g_uri_get_path(uri)), "/api/skipSegments/" + SponsorSegments::hashPrefix("dQw4w9WgXcQ"));
    EXPECT_EQ(request.url.find("dQw4w9WgXcQ"), std::string::npos);
    g_hash_table_unref(params);
    g_uri_unref(uri);
  }
}

// Four hex digits leave 65536 possible prefixes, so different videos can share one and an answer
// may hold several. That is why the service must pick out its own id from the reply.
TEST(SponsorSegments, TheHashPrefixIsTheStartOfTheSha256) {
  // sha256("abc") = ba7816bf...
  EXPECT_EQ(SponsorSegments::hashPrefix("abc"), "ba78");
  EXPECT_EQ(SponsorSegments::hashPrefix("dQw4w9WgXcQ").size(), 4u);
}

TEST(SponsorSegments, OverlappingCallsShareOneRequestAndLaterOnesNone) {
  HeldTransport wire;
  SponsorSegments service("https://segments.example", wire.transport());
  Outcome first, second, third, otherSet;
  service.segments("dQw4w9WgXcQ", {"sponsor"}, into(first));
  service.segments("dQw4w9WgXcQ", {"sponsor"}, into(second));
  EXPECT_EQ(service.requestsSent(), 1u);
  // The same video with a wider set has a different key, so neither the waiting request nor its
  // later answer is reused for it.
  service.segments("dQw4w9WgXcQ", {"sponsor", "intro"}, into(otherSet));
  EXPECT_EQ(service.requestsSent(), 2u) << "another category set is another question";
  EXPECT_FALSE(first.heard);
  // Answers the first request alone; both callers waiting on it hear, while the one for the wider
  // set stays open.
  wire.answer(0, Response{200, answerFor("dQw4w9WgXcQ", {{{"category", "sponsor"}, {"segment", {30, 45}}}})});
  ASSERT_TRUE(first.heard && second.heard);
  EXPECT_EQ(first.segments, (std::vector<Segment>{{30, 45, "sponsor"}}));
  EXPECT_EQ(second.segments, first.segments);
  service.segments("dQw4w9WgXcQ", {"sponsor"}, into(third));
  // Heard without another answer from the transport: the result was kept and is handed over within
  // the call.
  EXPECT_TRUE(third.heard);
  EXPECT_EQ(third.segments, first.segments);
  EXPECT_EQ(service.requestsSent(), 2u);
}

// Each case feeds one body through a fresh service, so that nothing kept from an earlier case can
// answer. A bad segment is dropped by itself and does not spoil its neighbours. In the malformed
// case 30 to 30 and 40 to 35 go because the end must lie after the start, while 70, 80, 1 stays
// because numbers beyond the second are ignored.
TEST(SponsorSegments, OnlyTheRequestedVideosWellFormedSegmentsAreKeptInOrder) {
  const std::set<std::string> asked{"sponsor", "intro"};
  struct Case {
    const char* what;
    std::string body;
    std::vector<Segment> expected;
  };
  const std::vector<Case> cases = {
      {"another video with the same prefix",
       nlohmann::json::array({{{"videoID", "otherVideo1"}, {"segments", {{{"category", "sponsor"}, {"segment", {1, 2}}}}}}})
           .dump(),
       {}},
      {"malformed and unasked segments",
       answerFor("dQw4w9WgXcQ", {{{"category", "sponsor"}, {"segment", {30, 30}}},
                                 {{"category", "sponsor"}, {"segment", {40, 35}}},
                                 {{"category", "sponsor"}, {"segment", {10}}},
                                 {{"category", "outro"}, {"segment", {50, 60}}},
                                 {{"category", "sponsor"}, {"segment", {"1", 2}}},
                                 {{"category", 3}, {"segment", {5, 6}}},
                                 {{"category", "intro"}, {"segment", {70, 80, 1}}},
                                 {{"category", "sponsor"}, {"segment", {20, 25}}}}),
       {{20, 25, "sponsor"}, {70, 80, "intro"}}},
      {"out of order, equal starts keep their order",
       answerFor("dQw4w9WgXcQ", {{{"category", "sponsor"}, {"segment", {90, 95}}},
                                 {{"category", "intro"}, {"segment", {5, 9}}},
                                 {{"category", "sponsor"}, {"segment", {5, 7}}}}),
       {{5, 9, "intro"}, {5, 7, "sponsor"}, {90, 95, "sponsor"}}},
      {"segments not a list", R"([{"videoID":"dQw4w9WgXcQ","segments":{}}])", {}},
  };
  for (const auto& c : cases) {
    HeldTransport wire;
    SponsorSegments service("https://segments.example", wire.transport());
    Outcome outcome;
    service.segments("dQw4w9WgXcQ", asked, into(outcome));
    wire.answer(0, Response{200, c.body});
    ASSERT_TRUE(outcome.heard) << c.what;
    EXPECT_EQ(outcome.segments, c.expected) << c.what;
  }
}

// What decides is whether the server gave a usable answer. A 404 and an empty list both say that
// there are no segments, and are kept. The other outcomes also give the caller an empty result,
// but leave nothing behind, so the next call sends a second request.
TEST(SponsorSegments, NoSegmentsIsKeptForTheRunButAFailureIsAskedAgain) {
  struct Case {
    const char* what;
    std::optional<Response> response;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"404: the video has none", Response{404, "Not Found"}, true},
      {"an empty list", Response{200, "[]"}, true},
      {"a server error", Response{500, "oops"}, false},
      {"a redirect that was not followed", Response{302, ""}, false},
      {"no answer (offline, timeout)", std::nullopt, false},
      {"a garbled body", Response{200, "{not json"}, false},
      {"not a list of objects", Response{200, "[1, 2]"}, false},
  };
  for (const auto& c : cases) {
    HeldTransport wire;
    SponsorSegments service("https://segments.example", wire.transport());
    Outcome first, again;
    service.segments("dQw4w9WgXcQ", {"sponsor"}, into(first));
    wire.answer(0, c.response);
    ASSERT_TRUE(first.heard) << c.what;
    EXPECT_TRUE(first.segments.empty()) << c.what;
    service.segments("dQw4w9WgXcQ", {"sponsor"}, into(again));
    // One request in total means the second call was met from the kept result; two means the
    // question went out again.
    EXPECT_EQ(service.requestsSent(), c.kept ? 1u : 2u) << c.what;
  }
}

TEST(SponsorSegments, AsksTheServerWithTheFixedHeadersAndReadsItsAnswer) {
  test::TestServer server;
  const std::string id = "dQw4w9WgXcQ";
  test::TestServer::Request seen;
  server.handle("/api/skipSegments/" + SponsorSegments::hashPrefix(id), [&](const test::TestServer::Request& request) {
    seen = request;
    test::TestServer::Reply reply;
    reply.contentType = "application/json";
    // Both times are exact in binary, so the comparison below can be for equality.
    reply.body = answerFor(id, {{{"category", "selfpromo"}, {"segment", {3.5, 8.25}}}});
    return reply;
  });
  std::string origin = server.url("/");
  // The request path starts with a slash, so the one that ends the server's address has to go, or
  // the path would begin with two and miss the handler.
  origin.pop_back();
  // Without a transport argument the service uses its own, so this goes over real HTTP and needs
  // the main loop to run until the answer arrives.
  SponsorSegments service(origin);
  Outcome outcome;
  service.segments(id, {"sponsor", "selfpromo"}, into(outcome));
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return outcome.heard; }, 30));
  EXPECT_EQ(outcome.segments, (std::vector<Segment>{{3.5, 8.25, "selfpromo"}}));
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.headers["x-client-name"], "Tolva/SponsorBlock");
  EXPECT_EQ(seen.headers["user-agent"], "TolvaBrowser/1.0");
  // The server can match on the hash prefix in the path, but must not be told the id in the query
  // either.
  EXPECT_EQ(seen.query.find(id), std::string::npos);
}

TEST(SponsorRelay, RepliesAtOnceToMalformedMessagesAndSendsOnlyStartAndEnd) {
  HeldTransport wire;
  SponsorSegments service("https://segments.example", wire.transport());
  // The categories come from a function instead of a fixed set; here it gives one, which makes a
  // well-formed message worth asking about.
  SponsorRelay relay(service, [] { return std::set<std::string>{"sponsor"}; });
  // An object without an id, an id that is a number, an array, and a bare string, which is not
  // accepted even though its text is a valid id.
  for (const auto& body : {nlohmann::json::object(), nlohmann::json{{"videoID", 5}}, nlohmann::json::array(),
                           nlohmann::json("dQw4w9WgXcQ")}) {
    std::optional<nlohmann::json> reply;
    relay.answer(body, [&](nlohmann::json answer) { reply = answer; });
    // A reply has to exist already, with no answer from the transport, so that the page script is
    // not left waiting on a message that leads to no request.
    ASSERT_TRUE(reply.has_value()) << body.dump();
    EXPECT_EQ(*reply, nlohmann::json::array()) << body.dump();
  }
  EXPECT_EQ(service.requestsSent(), 0u);

  std::optional<nlohmann::json> reply;
  relay.answer({{"videoID", "dQw4w9WgXcQ"}}, [&](nlohmann::json answer) { reply = answer; });
  ASSERT_EQ(wire.held.size(), 1u);
  wire.answer(0, Response{200, answerFor("dQw4w9WgXcQ", {{{"category", "sponsor"}, {"segment", {12, 20}}, {"UUID", "x"}},
                                                         {{"category", "sponsor"}, {"segment", {2, 4}}}})});
  ASSERT_TRUE(reply.has_value());
  // The segments come out by start time, 2 before 12 although they were sent the other way round,
  // and the category and UUID fields are left out of the reply.
  EXPECT_EQ(*reply, nlohmann::json::parse(R"([{"start":2.0,"end":4.0},{"start":12.0,"end":20.0}])"));
}

}  // namespace
}  // namespace tolva
