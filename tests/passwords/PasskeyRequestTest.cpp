/*
 * Drives passkey requests from the page's JSON message to the security keys and back. Bench joins
 * a Passkeys object to scripted keys that hold each request until the test answers or cancels it,
 * so a null reply means the request got through the checks and is still running. Tables of cases
 * cover the checks, the built requests and the client data. Others follow replacement, withdrawal
 * and the built-in test credential, and the last test passes leave from frame to frame with
 * one-time tickets.
 */
#include <gtest/gtest.h>

#include <memory>

#include <functional>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/SiteKey.h"
#include "passwords/Base64Url.h"
#include "passwords/PasskeyGrants.h"
#include "passwords/PasskeyRequests.h"
#include "passwords/Passkeys.h"
#include "passwords/SecurityKeys.h"

using namespace tolva;
using nlohmann::json;

namespace {

// Security keys that answer as a test scripts them, and remember what they were asked.
struct ScriptedKeys : SecurityKeys {
  // Copies of the requests in order. Answering or cancelling doesn't remove them, so the size
  // tells how often the keys were used.
  std::vector<SecurityKeyRequest> asked;
  // Callbacks still waiting for an answer, the newest at the back.
  std::vector<std::function<void(Outcome)>> pending;
  int cancels = 0;
  // Stores the callback without calling it, which keeps the request running until the test
  // decides.
  void run(const SecurityKeyRequest& request, std::function<void(Outcome)> done) override {
    asked.push_back(request);
    pending.push_back(std::move(done));
  }
  void cancel() override {
    ++cancels;
    // A cancelled key answers with a failure, as the library does.
    if (!pending.empty()) {
      // Taken out of the list before it is called, so a callback that starts or cancels a request
      // doesn't meet its own entry again.
      auto done = std::move(pending.back());
      pending.pop_back();
      if (done) done({});
    }
  }
  // Answers the newest request. One must be waiting, since back() on an empty vector is undefined.
  void answer(Outcome outcome) {
    auto done = std::move(pending.back());
    pending.pop_back();
    done(std::move(outcome));
  }
};

// Encodes to "AQIDBA", the text expected in the client data further down.
const std::string challenge = Base64Url::encode({1, 2, 3, 4});

// An empty rpId stands for the caller's own host. The token is what a page later names to withdraw
// the request.
json getFor(const std::string& rpId) { return {{"kind", "get"}, {"challenge", challenge}, {"rpId", rpId}, {"token", "t1"}}; }

// The JSON library makes a brace list an object only when each element is a pair starting with a
// string, so the algorithms become an array and the user an object.
json createFor(const std::string& rpId) {
  return {{"kind", "create"},
          {"challenge", challenge},
          {"rp", {{"id", rpId}}},
          {"user", {{"id", Base64Url::encode({9, 9})}, {"name", "ada"}, {"displayName", "Ada"}}},
          {"algorithms", {-7, -257}},
          {"token", "t1"}};
}

// A caller that passes the frame and focus checks; tests then spoil one property at a time. Port 0
// means that the origin is written without a port.
PasskeyCaller page(const std::string& protocol, const std::string& host, int port = 0) {
  PasskeyCaller caller;
  caller.protocol = protocol;
  caller.host = host;
  caller.port = port;
  caller.mainFrame = true;
  caller.focused = true;
  return caller;
}

struct Bench {
  // Declared before passkeys, which is given a reference to it: members are built in order and
  // destroyed in reverse, so the keys outlive their user.
  ScriptedKeys keys;
  // Read through a lambda at the time of each request, so a test can switch it after construction.
  // The lambda holds this, so a Bench must stay where it was built.
  bool enabled = true;
  Passkeys passkeys;
  // probe turns on the made-up credential for loopback pages; it is off unless a test asks for it.
  explicit Bench(bool probe = false)
      : passkeys(keys, {[this] { return enabled; }, probe, [](std::string_view name) { return isPublicSuffix(name); }}) {}
  // The one reply of a request that is answered at once; null when it is still running.
  json ask(const json& message, const PasskeyCaller& caller) {
    // Shared: a request still running answers later, after this call has returned.
    auto reply = std::make_shared<json>();
    passkeys.handle(message, caller, [reply](json r) { *reply = std::move(r); });
    return *reply;
  }
};

}  // namespace

// Each row of the checks, in the order they are made: the first that fails answers.
TEST(PasskeyChecks, RefuseInTheirOrder) {
  // A frame in a page whose view shows `address` (none: no address), as its parents' leave left it: the
  // top origin and what it may do, none when nothing.
  auto iframe = [](const std::string& frameHost, std::optional<std::string> top, std::vector<std::string> allowed,
                   std::optional<std::string> address = "https://example.com/sign-in") {
    PasskeyCaller caller = page("https", frameHost);
    caller.mainFrame = false;
    caller.topOrigin = std::move(top);
    caller.allowed = std::move(allowed);
    caller.page = std::move(address);
    return caller;
  };
  const std::vector<std::string> both = {PasskeyGrants::getFeature, PasskeyGrants::createFeature};
  // A sandboxed frame has an opaque origin, so it comes without a host.
  auto sandboxed = page("https", "");
  sandboxed.sandboxed = true;
  auto background = page("https", "login.example.com");
  background.focused = false;
  json noChallenge = getFor("");
  noChallenge.erase("challenge");
  json emptyChallenge = getFor("");
  emptyChallenge["challenge"] = "";
  json unknown = getFor("");
  unknown["kind"] = "sign";
  // Has two faults at once, to show which check comes first: the missing challenge gives TypeError
  // before the kind is looked at.
  json unknownNoChallenge = unknown;
  unknownNoChallenge.erase("challenge");
  json noUser = createFor("");
  noUser.erase("user");
  json longUser = createFor("");
  // One byte above the longest user id accepted; the 64-byte case is tested with the built
  // requests.
  longUser["user"]["id"] = Base64Url::encode(Bytes(65, 1));
  json platformOnly = createFor("");
  platformOnly["authenticatorAttachment"] = "platform";
  platformOnly["algorithms"] = {-257};

  struct Case {
    const char* name;
    bool enabled;
    json message;
    PasskeyCaller caller;
    const char* error;  // null: handed to the keys
  };
  // An rp id has to be the host or a parent of it at a dot: "ample.com" ends "example.com" but not
  // at a dot. It also has to be more than a public suffix, which rules out "co.uk" and
  // "github.io". An IP address has no parents, so "0.2.7" fails for 192.0.2.7. For frames, hosts
  // are compared without case or port, and a subdomain counts as another site even where its rp id
  // would be valid.
  const Case cases[] = {
      {"setting off", false, getFor(""), page("https", "example.com"), "NotAllowedError"},
      {"http elsewhere", true, getFor(""), page("http", "example.com"), "NotAllowedError"},
      {"a file", true, getFor(""), page("file", ""), "NotAllowedError"},
      {"http on localhost", true, getFor(""), page("http", "localhost", 8080), nullptr},
      {"http on a .localhost host", true, getFor(""), page("http", "app.localhost"), nullptr},
      {"http on 127.0.0.1", true, getFor(""), page("http", "127.0.0.1", 3000), nullptr},
      {"http on ::1", true, getFor(""), page("http", "::1"), nullptr},
      {"background window", true, getFor(""), background, "NotAllowedError"},
      {"sandboxed frame", true, getFor(""), sandboxed, "NotAllowedError"},
      {"allowed iframe", true, getFor(""), iframe("example.com", "https://example.com", both), nullptr},
      {"iframe of the page's host without leave", true, getFor(""), iframe("example.com", std::nullopt, {}), nullptr},
      {"iframe of the page's host allowed the other call", true, createFor(""),
       iframe("example.com", "https://example.com", {PasskeyGrants::getFeature}), nullptr},
      {"iframe of the page's host on another port", true, getFor(""),
       iframe("example.com", std::nullopt, {}, "https://EXAMPLE.com:8443/"), nullptr},
      {"iframe of another site, allowed", true, getFor(""), iframe("pay.example.net", "https://example.com", both),
       "NotAllowedError"},
      {"iframe of another site without leave", true, getFor(""), iframe("pay.example.net", std::nullopt, {}),
       "NotAllowedError"},
      {"iframe of a subdomain, allowed", true, getFor("example.com"),
       iframe("login.example.com", "https://example.com", both), "NotAllowedError"},
      {"iframe of a page without an address", true, getFor(""),
       iframe("example.com", "https://example.com", both, std::nullopt), "NotAllowedError"},
      {"main frame of a page without an address", true, getFor(""), page("https", "example.com"), nullptr},
      {"rp id: the parent domain", true, getFor("example.com"), page("https", "login.example.com"), nullptr},
      {"rp id in capitals", true, getFor("EXAMPLE.com"), page("https", "login.example.com"), nullptr},
      {"rp id: a public suffix", true, getFor("co.uk"), page("https", "shop.co.uk"), "SecurityError"},
      {"rp id: a private suffix", true, getFor("github.io"), page("https", "ada.github.io"), "SecurityError"},
      {"rp id: a name's end without a dot", true, getFor("ample.com"), page("https", "example.com"), "SecurityError"},
      {"rp id: another site", true, getFor("example.org"), page("https", "example.com"), "SecurityError"},
      {"rp id: a single label", true, getFor("com"), page("https", "example.com"), "SecurityError"},
      {"rp id: the IP itself", true, getFor("192.0.2.7"), page("https", "192.0.2.7"), nullptr},
      {"rp id: part of an IP", true, getFor("0.2.7"), page("https", "192.0.2.7"), "SecurityError"},
      {"missing challenge", true, noChallenge, page("https", "example.com"), "TypeError"},
      {"empty challenge", true, emptyChallenge, page("https", "example.com"), "TypeError"},
      {"unknown kind", true, unknown, page("https", "example.com"), "NotSupportedError"},
      {"unknown kind, missing challenge", true, unknownNoChallenge, page("https", "example.com"), "TypeError"},
      {"create without a user", true, noUser, page("https", "example.com"), "TypeError"},
      {"create with a 65-byte user id", true, longUser, page("https", "example.com"), "TypeError"},
      {"platform only", true, platformOnly, page("https", "example.com"), "NotSupportedError"},
      {"create", true, createFor(""), page("https", "example.com"), nullptr},
  };
  for (const auto& c : cases) {
    // A new Bench per row, so the counters start at zero and no earlier request is still running.
    Bench bench;
    bench.enabled = c.enabled;
    json reply = bench.ask(c.message, c.caller);
    if (c.error) {
      // value() throws on a null reply, so a row that wrongly reaches the keys fails with an
      // exception here and not with a plain mismatch.
      EXPECT_EQ(reply.value("error", ""), c.error) << c.name << ": " << reply.dump();
      // A refused request leaves no trace: the keys aren't asked, the count stays 0 and the last
      // request stays empty.
      EXPECT_TRUE(bench.keys.asked.empty()) << c.name;
      EXPECT_EQ(bench.passkeys.asked(), 0) << c.name;
      EXPECT_EQ(bench.passkeys.lastRequest(), json::object()) << c.name;
    } else {
      EXPECT_TRUE(reply.is_null()) << c.name << ": " << reply.dump();
      EXPECT_EQ(bench.keys.asked.size(), 1u) << c.name;
      EXPECT_EQ(bench.passkeys.asked(), 1) << c.name;
    }
  }
}

// A frame asks only when it is of the host its page's view shows; another site's frame is told so, what
// ever leave its page gave it, and so is any frame of a page whose address is unknown.
TEST(PasskeyChecks, AnotherSitesFrameIsRefusedWhateverItsLeave) {
  const std::vector<std::string> both = {PasskeyGrants::getFeature, PasskeyGrants::createFeature};
  struct Case {
    const char* what;
    std::string frameHost;
    std::optional<std::string> address;
    std::vector<std::string> leave;
    bool refused;
  };
  // The host has to be equal, so "example" is refused under "shop.example" although it is its
  // parent. An address such as about:blank parses but has no host, and is treated like a missing
  // one.
  const Case cases[] = {
      {"the page's host, with leave", "shop.example", "https://shop.example/cart", both, false},
      {"the page's host, without leave", "shop.example", "https://shop.example/cart", {}, false},
      {"the page's host in capitals", "shop.example", "https://SHOP.example/cart", {}, false},
      {"another site with leave for both calls", "pay.example", "https://shop.example/cart", both, true},
      {"another site without leave", "pay.example", "https://shop.example/cart", {}, true},
      {"the page's parent domain", "example", "https://shop.example/", both, true},
      {"a page without an address", "shop.example", std::nullopt, both, true},
      {"a page whose address has no host", "shop.example", "about:blank", both, true},
  };
  for (const auto& c : cases) {
    // Each row is tried with both calls, because the host decides alone and the kind of request
    // must make no difference.
    for (const json& message : {getFor(""), createFor("")}) {
      Bench bench;
      PasskeyCaller frame = page("https", c.frameHost);
      frame.mainFrame = false;
      // Top origin and leave come together, as they do when a ticket is settled; a frame without
      // leave has neither.
      if (!c.leave.empty()) frame.topOrigin = "https://shop.example";
      frame.allowed = c.leave;
      frame.page = c.address;
      const json reply = bench.ask(message, frame);
      if (c.refused) {
        // The full reply is compared, message included, since other refusals share the same error
        // name.
        EXPECT_EQ(reply, (json{{"error", "NotAllowedError"},
                               {"message", "Passkeys can't be asked for from another site's frame."}}))
            << c.what;
        EXPECT_EQ(bench.passkeys.asked(), 0) << c.what;
      } else {
        EXPECT_TRUE(reply.is_null()) << c.what << ": " << reply.dump();
        EXPECT_EQ(bench.passkeys.asked(), 1) << c.what;
      }
    }
  }
}

TEST(PasskeyChecks, KeepTheLastRequestAndItsOriginText) {
  Bench bench;
  bench.ask(getFor(""), page("http", "::1", 8443));
  // The empty rp id is filled with the host. An IPv6 host is kept bare, but needs brackets in the
  // origin to set it apart from the port.
  EXPECT_EQ(bench.passkeys.lastRequest(),
            (json{{"kind", "get"}, {"rp", "::1"}, {"origin", "http://[::1]:8443"}, {"requests", 1}}));
  // Ends the first request, so that the next one starts on its own and doesn't replace a running
  // one.
  bench.keys.answer({});
  bench.ask(createFor("example.com"), page("https", "www.example.com"));
  // asked() counts over the life of the object, while "requests" belongs to the last request and
  // is 1 both times.
  EXPECT_EQ(bench.passkeys.asked(), 2);
  EXPECT_EQ(bench.passkeys.lastRequest(),
            (json{{"kind", "create"}, {"rp", "example.com"}, {"origin", "https://www.example.com"}, {"requests", 1}}));
}

// A second request takes the place of the first, which hears so at once; the first one's late answer is
// dropped and the second one's reaches its page.
TEST(PasskeyChecks, ASecondRequestReplacesTheFirst) {
  Bench bench;
  // Lists instead of single values, so a second reply to the same page would show in the size.
  std::vector<json> first, second;
  bench.passkeys.handle(getFor(""), page("https", "example.com"), [&](json r) { first.push_back(r); });
  bench.passkeys.handle(getFor(""), page("https", "example.com"), [&](json r) { second.push_back(r); });
  // The first page is answered inside the second handle() call, before any key has answered.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], Passkeys::refusal(Passkeys::Refused::replaced));
  EXPECT_EQ(first[0]["message"], "A newer request took its place.");
  EXPECT_TRUE(second.empty());
  SecurityKeys::Outcome signedIn;
  signedIn.status = SecurityKeys::Outcome::Status::signedIn;
  signedIn.id = {7};
  signedIn.authenticatorData = {1};
  signedIn.signature = {2};
  // Goes to the newest waiting callback, which is the second request's.
  bench.keys.answer(signedIn);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["kind"], "get");
  EXPECT_EQ(second[0]["attachment"], "cross-platform");
  // Still one reply: the key's answer did not reach the replaced page as well.
  EXPECT_EQ(first.size(), 1u);
  EXPECT_FALSE(bench.passkeys.running());
}

TEST(PasskeyChecks, WithdrawingCancelsOnlyItsOwnRequest) {
  Bench bench;
  std::vector<json> replies;
  bench.passkeys.handle(getFor(""), page("https", "example.com"), [&](json r) { replies.push_back(r); });
  // Neither a missing token nor a foreign one touches the running request, whose token is "t1".
  bench.passkeys.withdraw(std::nullopt);
  bench.passkeys.withdraw(std::string("another"));
  EXPECT_EQ(bench.keys.cancels, 0);
  EXPECT_TRUE(replies.empty());
  bench.passkeys.withdraw(std::string("t1"));
  EXPECT_EQ(bench.keys.cancels, 1);
  // The cancelled key answers with a failure, and that is turned into the page's one reply.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["error"], "NotAllowedError");

  // A request withdrawn before it started is refused as aborted.
  bench.passkeys.withdraw(std::string("t2"));
  json late = getFor("");
  late["token"] = "t2";
  // The withdrawal was remembered by its token, so the request is answered during the call and
  // doesn't start.
  EXPECT_EQ(bench.ask(late, page("https", "example.com")), Passkeys::refusal(Passkeys::Refused::aborted));
}

TEST(PasskeyChecks, KeyOutcomesBecomeTheirErrors) {
  using Status = SecurityKeys::Outcome::Status;
  struct Case {
    Status status;
    bool create;
    std::string error;
  };
  // An outcome has to fit the call: a made credential for a get, or a sign-in for a create, counts
  // as a failure. Excluded is the one outcome here with an error name of its own.
  const Case cases[] = {{Status::excluded, true, "InvalidStateError"},
                        {Status::failed, false, "NotAllowedError"},
                        {Status::made, false, "NotAllowedError"},  // a credential of the other kind
                        {Status::signedIn, true, "NotAllowedError"}};
  for (const auto& c : cases) {
    Bench bench;
    json reply;
    bench.passkeys.handle(c.create ? createFor("") : getFor(""), page("https", "example.com"), [&](json r) { reply = r; });
    SecurityKeys::Outcome outcome;
    outcome.status = c.status;
    // The callback runs inside answer(), so reply is filled when the next line reads it.
    bench.keys.answer(outcome);
    EXPECT_EQ(reply.value("error", ""), c.error) << reply.dump();
  }
}

// What a security key is asked to do, from the page's message.
TEST(PasskeyBuilding, HandsTheKeysWhatThePageAsked) {
  Bench bench;
  json create = createFor("example.com");
  // Three things happen to this list. Transports the keys don't use are dropped but repeats stay,
  // so usb, internal, usb becomes usb, usb. An id that can't be decoded drops its entry and not
  // the request. An entry left without a usable transport, here only hybrid, gets usb, nfc and
  // ble.
  create["excludeCredentials"] = json::array({{{"id", Base64Url::encode({5})}, {"transports", {"usb", "internal", "usb"}}},
                                              {{"id", "not base64!"}},
                                              {{"id", Base64Url::encode({6})}, {"transports", {"hybrid"}}}});
  create["userVerification"] = "required";
  create["residentKey"] = "preferred";
  create["attestation"] = "direct";
  create["authenticatorAttachment"] = "cross-platform";
  create["algorithms"] = {-8, -7, -257};
  bench.ask(create, page("https", "login.example.com", 8443));
  ASSERT_EQ(bench.keys.asked.size(), 1u);
  // A reference into the list of requests; another ask() could move the elements and leave it
  // dangling.
  const SecurityKeyRequest& made = bench.keys.asked[0];
  EXPECT_EQ(made.kind, SecurityKeyRequest::Kind::create);
  EXPECT_EQ(made.rpId, "example.com");
  // Compared character by character, because the key signs a hash of these exact bytes: a changed
  // field order or an added space gives another hash.
  EXPECT_EQ(std::string(made.clientDataJSON.begin(), made.clientDataJSON.end()),
            "{\"type\":\"webauthn.create\",\"challenge\":\"AQIDBA\",\"origin\":\"https://login.example.com:8443\","
            "\"crossOrigin\":false}");
  EXPECT_EQ(made.clientDataHash, PasskeyRequests::sha256(made.clientDataJSON));
  EXPECT_EQ(made.clientDataHash.size(), 32u);
  EXPECT_EQ(made.userId, (Bytes{9, 9}));
  EXPECT_EQ(made.userName, "ada");
  EXPECT_EQ(made.displayName, "Ada");
  // The page's order is kept, as it ranks the algorithms by preference.
  EXPECT_EQ(made.algorithms, (std::vector<long long>{-8, -7, -257}));
  EXPECT_EQ(made.userVerification, SecurityKeyRequest::Preference::required);
  EXPECT_EQ(made.residentKey, SecurityKeyRequest::Preference::preferred);
  EXPECT_EQ(made.attestation, "direct");
  EXPECT_EQ(made.credentials, (std::vector<SecurityKeyRequest::Credential>{{{5}, {"usb", "usb"}},
                                                                             {{6}, {"usb", "nfc", "ble"}}}));
}

TEST(PasskeyBuilding, FillsInWhatThePageLeftOut) {
  struct Case {
    const char* name;
    // Changes one thing in a message that is otherwise valid, so the result of a row comes from
    // that change alone.
    std::function<void(json&)> change;
    std::optional<std::vector<long long>> algorithms;  // none: refused for its user
    std::string displayName;
  };
  // Missing, empty and unusable algorithm lists fall back to -7 and -257, and a missing or empty
  // display name to the user name. The user id and name have no fallback: an empty id, or "a",
  // whose length no base64 text can have, refuses the request.
  const Case cases[] = {
      {"no algorithms", [](json& m) { m.erase("algorithms"); }, std::vector<long long>{-7, -257}, "Ada"},
      {"empty algorithms", [](json& m) { m["algorithms"] = json::array(); }, std::vector<long long>{-7, -257}, "Ada"},
      {"algorithms not numbers", [](json& m) { m["algorithms"] = {"es256"}; }, std::vector<long long>{-7, -257}, "Ada"},
      {"no display name", [](json& m) { m["user"].erase("displayName"); }, std::vector<long long>{-7, -257}, "ada"},
      {"empty display name", [](json& m) { m["user"]["displayName"] = ""; }, std::vector<long long>{-7, -257}, "ada"},
      {"a 64-byte user id", [](json& m) { m["user"]["id"] = Base64Url::encode(Bytes(64, 1)); },
       std::vector<long long>{-7, -257}, "Ada"},
      {"an empty user id", [](json& m) { m["user"]["id"] = ""; }, std::nullopt, ""},
      {"an undecodable user id", [](json& m) { m["user"]["id"] = "a"; }, std::nullopt, ""},
      {"no user name", [](json& m) { m["user"].erase("name"); }, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    json message = createFor("");
    c.change(message);
    auto built = PasskeyRequests::registration(message, "example.com", bytesOf("{}"));
    ASSERT_EQ(built.has_value(), c.algorithms.has_value()) << c.name;
    if (!built) continue;
    // The result is a list of requests for the keys; one is enough when nothing is excluded.
    ASSERT_EQ(built->size(), 1u) << c.name;
    EXPECT_EQ(built->front().algorithms, *c.algorithms) << c.name;
    EXPECT_EQ(built->front().displayName, c.displayName) << c.name;
    // These three fields are absent from the message in each row, so the checks show the defaults.
    EXPECT_EQ(built->front().residentKey, SecurityKeyRequest::Preference::discouraged) << c.name;
    EXPECT_EQ(built->front().attestation, "") << c.name;
    EXPECT_EQ(built->front().userVerification, SecurityKeyRequest::Preference::preferred) << c.name;
  }
  json get = getFor("");
  // A value of the wrong type is treated as an empty list and doesn't refuse the request.
  get["allowCredentials"] = "not a list";
  get["userVerification"] = "Required";  // exact matches only
  SecurityKeyRequest assertion = PasskeyRequests::assertion(get, "example.com", bytesOf("{}"));
  EXPECT_TRUE(assertion.credentials.empty());
  EXPECT_EQ(assertion.userVerification, SecurityKeyRequest::Preference::preferred);
}

// The made-up credential answers test runs for pages of this machine only; any other site goes to the keys.
TEST(PasskeyProbe, AnswersLoopbackPagesOfATestRunOnly) {
  struct Case {
    bool probe;
    std::string host;
    bool madeUp;
  };
  const Case cases[] = {{true, "127.0.0.1", true},  {true, "localhost", true},   {true, "::1", true},
                        {true, "a.localhost", true}, {true, "example.com", false}, {false, "127.0.0.1", false}};
  for (const auto& c : cases) {
    Bench bench(c.probe);
    // example.com has to use https, since plain http is refused there before the probe or the keys
    // come into play.
    json reply = bench.ask(createFor(""), page(c.host == "example.com" ? "https" : "http", c.host));
    EXPECT_EQ(reply.is_object() && reply.value("kind", "") == "create", c.madeUp) << c.host << reply.dump();
    // The two ways exclude each other: either the probe answers at once or the keys are asked and
    // the reply stays null.
    EXPECT_EQ(bench.keys.asked.empty(), c.madeUp) << c.host;
    // The count goes up either way, since the checks come first and are the same for both.
    EXPECT_EQ(bench.passkeys.asked(), 1) << c.host;
  }
  // It signs in only with a credential it made, for that account, and says what kind of authenticator it is.
  Bench bench(true);
  // Nothing has been made yet, so there is no credential to sign in with.
  EXPECT_EQ(bench.ask(getFor(""), page("http", "127.0.0.1", 8000))["error"], "NotAllowedError");
  json made = bench.ask(createFor(""), page("http", "127.0.0.1", 8000));
  EXPECT_EQ(Base64Url::decode(made["id"])->size(), 16u);
  EXPECT_EQ(made["publicKeyAlgorithm"], -7);
  // 91 bytes is the size of a P-256 key as SubjectPublicKeyInfo, which fits the algorithm -7
  // above.
  EXPECT_EQ(Base64Url::decode(made["publicKey"])->size(), 91u);
  EXPECT_EQ(made["attachment"], "cross-platform");
  EXPECT_EQ(made["transports"], json::array());
  json get = getFor("");
  get["allowCredentials"] = json::array({{{"id", Base64Url::encode({1, 2})}}});
  // A list naming only an unknown id is refused even though a credential for this host exists.
  EXPECT_EQ(bench.ask(get, page("http", "127.0.0.1", 8000))["error"], "NotAllowedError");
  // The unknown id stays in front, so the probe has to look through the list and not just at its
  // first entry.
  get["allowCredentials"].push_back({{"id", made["id"]}});
  json signedIn = bench.ask(get, page("http", "127.0.0.1", 8000));
  EXPECT_EQ(signedIn["kind"], "get");
  EXPECT_EQ(signedIn["id"], made["id"]);
  // The user id given at creation by createFor comes back as the user handle.
  EXPECT_EQ(signedIn["userHandle"], Base64Url::encode({9, 9}));
  EXPECT_EQ(signedIn["attachment"], "cross-platform");
  EXPECT_EQ(bench.ask(getFor(""), page("http", "localhost", 8000))["error"], "NotAllowedError");  // another party
  // The request passed the checks, so it is recorded even though the probe had no credential for
  // it.
  EXPECT_EQ(bench.passkeys.lastRequest()["origin"], "http://localhost:8000");
}

// The client data tells a frame of one origin with everything above it from one that is not, even when
// it shares the top's origin (A → B → A).
TEST(PasskeyBuilding, ClientDataSaysWhetherTheFrameIsCrossOrigin) {
  struct Case {
    const char* what;
    int port;
    std::optional<bool> crossed;  // as its grant says; none: it was given no grant
    const char* tail;
  };
  // Port 8443 keeps the host of the page, so the frame passes the host check, but its origin
  // differs from the top's. The third row has the same origins as the first; only the grant tells
  // them apart.
  const Case cases[] = {
      {"under its own origin", 0, false, "\"crossOrigin\":false}"},
      {"under another origin", 8443, true, "\"crossOrigin\":true,\"topOrigin\":\"https://example.com\"}"},
      {"the top's origin under another", 0, true, "\"crossOrigin\":true,\"topOrigin\":\"https://example.com\"}"},
      // Nothing passed down: its chain of parents is unknown, and the page's address names the top.
      {"without a grant", 0, std::nullopt, "\"crossOrigin\":true,\"topOrigin\":\"https://example.com\"}"},
  };
  for (const auto& c : cases) {
    Bench bench;
    PasskeyCaller frame = page("https", "example.com", c.port);
    frame.mainFrame = false;
    // The address is needed for the frame to be let through, and in the row without a grant it is
    // also the source of the top origin.
    frame.page = "https://example.com/pay";
    if (c.crossed) {
      frame.topOrigin = "https://example.com";
      frame.crossOrigin = *c.crossed;
      frame.allowed = {PasskeyGrants::getFeature};
    }
    bench.ask(getFor(""), frame);
    ASSERT_EQ(bench.keys.asked.size(), 1u) << c.what;
    const std::string data(bench.keys.asked[0].clientDataJSON.begin(), bench.keys.asked[0].clientDataJSON.end());
    // Compares from the field to the end, so anything after it counts too. If the field were
    // missing, substr() would throw.
    EXPECT_EQ(data.substr(data.find("\"crossOrigin\"")), c.tail) << c.what;
  }
}

// Leave for frames is passed down from the top frame, for one origin and one request each, and never
// grows on the way: a frame passes on only what it holds.
TEST(PasskeyLeave, PassesDownFromTheTop) {
  auto frame = [](const std::string& host, int port, bool top) {
    PasskeyCaller caller = page("https", host, port);
    caller.mainFrame = top;
    return caller;
  };
  const std::string get = PasskeyGrants::getFeature, create = PasskeyGrants::createFeature;
  // One object serves the whole test, so each step uses a ticket name of its own.
  PasskeyGrants grants;
  const PasskeyCaller top = frame("shop.example", 0, true);
  // The arguments are the giver, the ticket the giver itself holds, the new ticket, the origin it
  // is for and the calls it allows. The top frame holds no ticket, as leave starts with it.
  EXPECT_TRUE(grants.give(top, std::nullopt, "a", "https://pay.example", {get}));
  EXPECT_FALSE(grants.give(top, std::nullopt, "a", "https://pay.example", {get}));  // a ticket is given once

  PasskeyCaller pay = frame("pay.example", 0, false);
  // Fills in the caller from the ticket. It has to be of the origin the ticket was given for.
  grants.settle(pay, "a");
  EXPECT_EQ(pay.topOrigin, "https://shop.example");
  EXPECT_EQ(pay.allowed, std::vector<std::string>{get});
  grants.settle(pay, "a");  // used up
  // pay still carried the top origin from the first settle, so this also shows that a failed one
  // clears it.
  EXPECT_FALSE(pay.topOrigin);

  // Another origin cannot use the ticket, nor can the right one after that.
  EXPECT_TRUE(grants.give(top, std::nullopt, "b", "https://pay.example", {get}));
  PasskeyCaller otherPort = frame("pay.example", 8443, false);
  // The port is part of the origin, so this one doesn't match, and the attempt uses the ticket up.
  grants.settle(otherPort, "b");
  EXPECT_FALSE(otherPort.topOrigin);
  grants.settle(pay, "b");
  EXPECT_FALSE(pay.topOrigin);

  // A frame below passes on only what its own ticket holds, and only while it holds it.
  EXPECT_TRUE(grants.give(top, std::nullopt, "c", "https://pay.example", {get}));
  // Asks to pass on both calls, but "c" holds only get, and card receives no more than that.
  EXPECT_TRUE(grants.give(pay, std::string("c"), "d", "https://card.example", {get, create}));
  // Passing it on has used up "c", so it can't serve a second frame.
  EXPECT_FALSE(grants.give(pay, std::string("c"), "e", "https://card.example", {get}));
  // A frame that isn't the top has nothing to give without a ticket.
  EXPECT_FALSE(grants.give(pay, std::nullopt, "f", "https://card.example", {get}));
  PasskeyCaller card = frame("card.example", 0, false);
  grants.settle(card, "d");
  // The top's origin is handed through unchanged; the frame in between, pay.example, doesn't take
  // its place.
  EXPECT_EQ(card.topOrigin, "https://shop.example");
  EXPECT_EQ(card.allowed, std::vector<std::string>{get});

  EXPECT_TRUE(card.crossOrigin);

  // A → B → A: the inner frame shares the top's origin but not its parent's, so it is cross-origin too.
  EXPECT_TRUE(grants.give(top, std::nullopt, "j", "https://pay.example", {get}));
  // The target has the top's origin again, but the giver is pay.example, and one differing step on
  // the way is enough.
  EXPECT_TRUE(grants.give(pay, std::string("j"), "k", "https://shop.example", {get}));
  PasskeyCaller inner = frame("shop.example", 0, false);
  grants.settle(inner, "k");
  EXPECT_EQ(inner.topOrigin, "https://shop.example");
  EXPECT_TRUE(inner.crossOrigin);
  // A → A: of one origin all the way up.
  EXPECT_TRUE(grants.give(top, std::nullopt, "l", "https://shop.example", {get}));
  PasskeyCaller own = frame("shop.example", 0, false);
  grants.settle(own, "l");
  EXPECT_FALSE(own.crossOrigin);

  PasskeyCaller sandboxed = top;
  sandboxed.sandboxed = true;
  // A sandboxed frame can't give leave, even as the top frame.
  EXPECT_FALSE(grants.give(sandboxed, std::nullopt, "g", "https://pay.example", {get}));
  // "null" is how an opaque origin is written; many frames share that text, so it can't name the
  // one meant.
  EXPECT_FALSE(grants.give(top, std::nullopt, "h", "null", {get}));
  // Leave for no call at all is refused and makes no empty ticket.
  EXPECT_FALSE(grants.give(top, std::nullopt, "i", "https://pay.example", {}));
}
