#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"
#include "passwords/Base64Url.h"
#include "passwords/CborCursor.h"

using nlohmann::json;
using tolva::Bytes;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::sizedPage;
using tolva::test::TestServer;

namespace {

// A sign-up and sign-in page: one click makes a passkey and then signs in with it; what came back is
// left in window.outcome for the test to check, as base64url texts.
const char* const passkeyPage = R"(
<button id="go" style="position:absolute;left:40px;top:40px;width:200px;height:40px">Passkey</button>
<script>
const b64 = (buffer) => btoa(String.fromCharCode(...new Uint8Array(buffer)))
  .replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
window.outcome = null;
document.getElementById("go").addEventListener("click", async () => {
  try {
    const made = await navigator.credentials.create({ publicKey: {
      challenge: new Uint8Array([11, 22, 33, 44]), rp: { name: "Shop" },
      user: { id: new Uint8Array([1, 2, 3]), name: "ada", displayName: "Ada" },
      pubKeyCredParams: [{ type: "public-key", alg: -7 }] } });
    const signedIn = await navigator.credentials.get({ publicKey: {
      challenge: new Uint8Array([55, 66, 77]), allowCredentials: [{ type: "public-key", id: made.rawId }] } });
    const stranger = await navigator.credentials.get({ publicKey: { challenge: new Uint8Array([1]),
      allowCredentials: [{ type: "public-key", id: new Uint8Array([9, 9, 9]) }] } })
      .then(() => "answered", (e) => e.name);
    window.outcome = {
      stranger, madeAttachment: made.authenticatorAttachment, gotAttachment: signedIn.authenticatorAttachment,
      transports: made.response.getTransports(),
      platform: await PublicKeyCredential.isUserVerifyingPlatformAuthenticatorAvailable(),
      madeIsCredential: made instanceof PublicKeyCredential,
      made: { id: made.id, rawId: b64(made.rawId), algorithm: made.response.getPublicKeyAlgorithm(),
        publicKey: b64(made.response.getPublicKey()), clientData: b64(made.response.clientDataJSON),
        attestation: b64(made.response.attestationObject), authData: b64(made.response.getAuthenticatorData()) },
      got: { id: signedIn.id, clientData: b64(signedIn.response.clientDataJSON),
        authData: b64(signedIn.response.authenticatorData), signature: b64(signedIn.response.signature),
        userHandle: b64(signedIn.response.userHandle) } };
  } catch (e) {
    window.outcome = { error: e.name + ": " + e.message };
  }
});
</script>)";

// A frame that, clicked anywhere, makes a passkey and signs in with it, and tells its parent what came
// back: the client data's origin facts, or the error.
const char* const framePage = R"(<!doctype html><body style="margin:0">
<button id="go" style="position:fixed;left:0;top:0;width:100%;height:100%">Passkey</button>
<script>
const client = (response) => JSON.parse(new TextDecoder().decode(response.clientDataJSON));
const tell = (outcome) => parent.postMessage({ name: window.name, outcome }, "*");
document.getElementById("go").addEventListener("click", async () => {
  try {
    const made = await navigator.credentials.create({ publicKey: {
      challenge: new Uint8Array([1, 2]), rp: { name: "Shop" },
      user: { id: new Uint8Array([7]), name: "ada", displayName: "Ada" },
      pubKeyCredParams: [{ type: "public-key", alg: -7 }] } });
    const got = await navigator.credentials.get({ publicKey: {
      challenge: new Uint8Array([3]), allowCredentials: [{ type: "public-key", id: made.rawId }] } });
    const a = client(made.response), b = client(got.response);
    tell({ origin: a.origin, crossOrigin: a.crossOrigin, topOrigin: a.topOrigin || null,
      gotCrossOrigin: b.crossOrigin, gotTopOrigin: b.topOrigin || null });
  } catch (e) {
    tell({ error: e.name + ": " + e.message });
  }
});
tell("ready");
</script>)";

json passkeyProbe(LiveTolva& tolva) { return tolva.ask({{"do", "probe"}}, 10); }

json passkeyEval(LiveTolva& tolva, const std::string& id, const std::string& js) {
  return tolva.ask({{"do", "eval"}, {"id", id}, {"js", js}}, 10)["value"];
}

// What the page left in window.outcome once its requests ended; null when they never did.
json outcomeOf(LiveTolva& tolva, const std::string& id) {
  json outcome;
  tolva.until([&] {
    outcome = passkeyEval(tolva, id, "window.outcome");
    return outcome.is_object();
  }, 20);
  return outcome;
}

Bytes bytes(const json& text) { return tolva::Base64Url::decode(text).value_or(Bytes{}); }

Bytes sha256(const Bytes& data) {
  Bytes digest(32);
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

// Whether `signature` (DER ECDSA) is over authData || SHA-256(clientData) with the SubjectPublicKeyInfo key.
bool verifies(const Bytes& spki, const Bytes& authData, const Bytes& clientData, const Bytes& signature) {
  const unsigned char* at = spki.data();
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &at, static_cast<long>(spki.size()));
  if (!key) return false;
  Bytes message = authData;
  const Bytes hash = sha256(clientData);
  message.insert(message.end(), hash.begin(), hash.end());
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool good = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(context, signature.data(), signature.size(), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return good;
}

// The "sig" of a packed attestation statement: {"fmt", "attStmt": {"alg", "sig"}, "authData"}.
Bytes attestationSignature(const Bytes& object) {
  tolva::CborCursor cursor(object);
  auto map = cursor.readHead();
  for (std::uint64_t i = 0; map && i < map->argument; ++i) {
    auto key = cursor.readText();
    if (!key) return {};
    if (*key != "attStmt") {
      if (!cursor.skip()) return {};
      continue;
    }
    auto statement = cursor.readHead();
    for (std::uint64_t j = 0; statement && j < statement->argument; ++j) {
      auto name = cursor.readText();
      if (name && *name == "sig") return cursor.readBytes().value_or(Bytes{});
      if (!name || !cursor.skip()) return {};
    }
  }
  return {};
}

std::string text(const Bytes& data) { return std::string(data.begin(), data.end()); }

}  // namespace

// A real page on 127.0.0.1 in a test run: a click makes a passkey and signs in with it; both answers
// verify with the public key the page was given, and the state report counts both requests.
TEST(Passkeys, APageMakesAPasskeyAndSignsInWithIt) {
  TestServer server;
  server.page("/passkey", sizedPage("Passkey", passkeyPage));
  LiveTolva tolva(LiveTolva::probeFor("passkeys"), false);
  std::ofstream(tolva.run.settingsFile()) << R"({"bench": true, "passkeys": true})";
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  json before = passkeyProbe(tolva);
  EXPECT_EQ(before["passkeyAsks"], 0);
  EXPECT_EQ(before["passkeyLast"], json::object());
  EXPECT_EQ(before["passkeyAccess"], "denied");

  const std::string id = LiveTabs::first(tolva);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/passkey"), "Passkey"));
  ASSERT_TRUE(LiveTabs::clickElement(tolva, id, "go"));
  const json outcome = outcomeOf(tolva, id);
  ASSERT_TRUE(outcome.is_object());
  ASSERT_FALSE(outcome.contains("error")) << outcome.dump();
  EXPECT_EQ(outcome["platform"], false);
  EXPECT_EQ(outcome["madeIsCredential"], true);

  const json& made = outcome["made"];
  const json& got = outcome["got"];
  EXPECT_EQ(made["id"], made["rawId"]);
  EXPECT_EQ(got["id"], made["id"]);
  EXPECT_EQ(made["algorithm"], -7);
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  const json madeClient = json::parse(text(bytes(made["clientData"])));
  EXPECT_EQ(madeClient, (json{{"type", "webauthn.create"}, {"challenge", "CxYhLA"}, {"origin", origin},
                              {"crossOrigin", false}}));
  const json gotClient = json::parse(text(bytes(got["clientData"])));
  EXPECT_EQ(gotClient["type"], "webauthn.get");
  EXPECT_EQ(gotClient["challenge"], "N0JN");
  EXPECT_EQ(gotClient["origin"], origin);

  // Both authenticator data start with the hash of the relying party's id.
  const Bytes rpHash = sha256(tolva::bytesOf("127.0.0.1"));
  const Bytes madeData = bytes(made["authData"]), gotData = bytes(got["authData"]);
  ASSERT_GE(madeData.size(), 37u);
  ASSERT_EQ(gotData.size(), 37u);
  EXPECT_EQ(Bytes(madeData.begin(), madeData.begin() + 32), rpHash);
  EXPECT_EQ(Bytes(gotData.begin(), gotData.begin() + 32), rpHash);

  const Bytes key = bytes(made["publicKey"]);
  ASSERT_EQ(key.size(), 91u);
  const Bytes attestation = attestationSignature(bytes(made["attestation"]));
  ASSERT_FALSE(attestation.empty());
  EXPECT_TRUE(verifies(key, madeData, bytes(made["clientData"]), attestation));
  EXPECT_TRUE(verifies(key, gotData, bytes(got["clientData"]), bytes(got["signature"])));
  // A signature over other client data does not verify: the check above can fail.
  EXPECT_FALSE(verifies(key, gotData, bytes(made["clientData"]), bytes(got["signature"])));
  // The stand-in answers as the one kind of authenticator here, for the account it was made for, and
  // only for credentials it holds.
  EXPECT_EQ(bytes(got["userHandle"]), (Bytes{1, 2, 3}));
  EXPECT_EQ(outcome["stranger"], "NotAllowedError");
  EXPECT_EQ(outcome["madeAttachment"], "cross-platform");
  EXPECT_EQ(outcome["gotAttachment"], "cross-platform");
  EXPECT_EQ(outcome["transports"], json::array());

  // A relying party the page does not belong to is refused, and the page hears the error a site expects.
  passkeyEval(tolva, id,
       "navigator.credentials.get({ publicKey: { challenge: new Uint8Array([1]), rpId: 'example.com' } })"
       ".then(() => { window.refused = 'none'; }, (e) => { window.refused = e.name; }), true");
  json refused;
  EXPECT_TRUE(tolva.until([&] {
    refused = passkeyEval(tolva, id, "window.refused || null");
    return refused.is_string();
  }, 20));
  EXPECT_EQ(refused, "SecurityError");

  json after = passkeyProbe(tolva);
  EXPECT_EQ(after["passkeyAsks"], 3);
  EXPECT_EQ(after["passkeyLast"], (json{{"kind", "get"}, {"rp", "127.0.0.1"}, {"origin", origin}, {"requests", 1}}));
}

// With the setting off the page gets no passkey interface (this engine has none of its own), and nothing
// reaches the browser.
TEST(Passkeys, WithTheSettingOffPagesSeeNoPasskeys) {
  TestServer server;
  server.page("/passkey", sizedPage("Passkey", passkeyPage));
  LiveTolva tolva(LiveTolva::probeFor("passkeys-off"), false);
  std::ofstream(tolva.run.settingsFile()) << R"({"bench": true, "passkeys": false})";
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/passkey"), "Passkey"));
  EXPECT_EQ(passkeyEval(tolva, id, "typeof PublicKeyCredential"), "undefined");
  ASSERT_TRUE(LiveTabs::clickElement(tolva, id, "go"));
  const json outcome = outcomeOf(tolva, id);
  ASSERT_TRUE(outcome.is_object());
  EXPECT_TRUE(outcome.contains("error")) << outcome.dump();
  EXPECT_EQ(passkeyProbe(tolva)["passkeyAsks"], 0);
}

// Frames ask for passkeys only as frames of their page's own host: one of the page's origin may, and so
// may one of the same host on another port; a frame of another site (here "localhost" under a page of
// 127.0.0.1) is refused and told why, whatever its iframe's `allow` attribute says; a sandboxed frame
// never asks. A frame's client data says whether it was cross-origin and under which page: a frame of the
// page's origin inside a frame of another site (A → B → A) is cross-origin.
TEST(Passkeys, FramesOfAnotherSiteAreRefusedWhateverTheirLeave) {
  TestServer page, other;
  page.page("/frame", framePage);
  other.page("/frame", framePage);
  const std::string allowBoth = "allow='publickey-credentials-create; publickey-credentials-get'";
  const std::string otherSite = "http://localhost:" + std::to_string(other.port());
  // B's page holding a frame of A's, filling it, and passing its messages up.
  other.page("/nest", "<!doctype html><html style='height:100%'><body style='margin:0;height:100%'><iframe name='nested' src='" +
                          page.url("/frame") + "' " + allowBoth +
                          " style='display:block;width:100%;height:100%;border:0'></iframe><script>"
                          "addEventListener('message', (e) => parent.postMessage(e.data, '*'));</script>");
  struct Frame {
    const char* name;
    std::string attributes;
    const char* error;  // null: both calls answered
  };
  const char* const foreign = "NotAllowedError: Passkeys can't be asked for from another site's frame.";
  const Frame frames[] = {
      {"same", "src='" + page.url("/frame") + "'", nullptr},
      {"otherPort", "src='" + other.url("/frame") + "'", nullptr},
      {"otherPortAllowed", "src='" + other.url("/frame") + "' " + allowBoth, nullptr},
      {"otherSite", "src='" + otherSite + "/frame'", foreign},
      {"otherSiteAllowed", "src='" + otherSite + "/frame' " + allowBoth, foreign},
      {"otherSiteGetOnly", "src='" + otherSite + "/frame' allow='publickey-credentials-get'", foreign},
      {"nested", "src='" + otherSite + "/nest' " + allowBoth, nullptr},
      {"sandboxed", "src='" + page.url("/frame") + "' sandbox='allow-scripts'",
       "NotAllowedError: Passkeys can't be used in a sandboxed frame."},
  };
  std::string body = "<script>window.outcomes = {}; window.ready = 0; addEventListener('message', (e) => {"
                     " if (e.data && e.data.outcome === 'ready') window.ready++;"
                     " else if (e.data && e.data.name) window.outcomes[e.data.name] = e.data.outcome; });</script>";
  for (const auto& frame : frames)
    body += std::string("<iframe id='") + frame.name + "' name='" + frame.name + "' " + frame.attributes +
            " style='display:block;width:240px;height:50px;border:0;margin:6px'></iframe>";
  page.page("/top", sizedPage("Frames", body));

  LiveTolva tolva(LiveTolva::probeFor("passkey-frames"), false);
  std::ofstream(tolva.run.settingsFile()) << R"({"bench": true, "passkeys": true})";
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_TRUE(LiveTabs::load(tolva, id, page.url("/top"), "Frames"));
  ASSERT_TRUE(tolva.until([&] { return passkeyEval(tolva, id, "window.ready") == std::size(frames); }));

  const std::string top = "http://127.0.0.1:" + std::to_string(page.port());
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(other.port());
  for (const auto& frame : frames) {
    ASSERT_TRUE(LiveTabs::clickElement(tolva, id, frame.name)) << frame.name;
    json outcome;
    ASSERT_TRUE(tolva.until([&] {
      outcome = passkeyEval(tolva, id, std::string("window.outcomes.") + frame.name + " || null");
      return outcome.is_object();
    })) << frame.name;
    if (frame.error) {
      EXPECT_EQ(outcome, json({{"error", frame.error}})) << frame.name;
      continue;
    }
    const std::string name = frame.name;
    const bool cross = name != "same";
    const bool ofTop = name == "same" || name == "nested";
    const json expected = {{"origin", ofTop ? top : elsewhere}, {"crossOrigin", cross},
                           {"topOrigin", cross ? json(top) : json()}, {"gotCrossOrigin", cross},
                           {"gotTopOrigin", cross ? json(top) : json()}};
    EXPECT_EQ(outcome, expected) << frame.name;
  }
}
