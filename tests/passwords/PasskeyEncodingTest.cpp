/*
 * Checks the byte formats behind passkeys: base64url text, CBOR heads and skipping, and the JSON
 * replies built from authenticator data. Inputs are put together in layers: a COSE key goes into
 * authenticator data, which goes into an attestation object, and PasskeyReplies has to unwrap them
 * again. Since CborWriter makes most inputs, a fault in it shows up in the reader tests too.
 * Unreadable input is expected to give an empty optional or a left-out field.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "passwords/Base64Url.h"
#include "passwords/CborCursor.h"
#include "passwords/CborWriter.h"
#include "passwords/PasskeyReplies.h"

using namespace tolva;
using nlohmann::json;

namespace {

Bytes filled(size_t count, std::uint8_t value) { return Bytes(count, value); }

// Reads two digits per byte, so "010001" gives 01 00 01. A single digit left at the end is
// dropped, and std::stoi throws on a pair that starts with no hex digit.
Bytes hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// Authenticator data with attested credential data: the given flags, a 16-byte id and the COSE key.
Bytes authDataWith(const Bytes& coseKey, std::uint8_t flags = 0x45) {
  // The layout is fixed: 32 bytes of rp id hash, one of flags, 4 of counter, 16 of authenticator
  // id, 2 of credential id length, then the id and the key. The key so starts at byte 71.
  Bytes data(32, 0);
  data.push_back(flags);
  data.insert(data.end(), 4 + 16, 0);
  // The length is big-endian, 0x0010 = 16, and has to match the number of id bytes added below.
  data.push_back(0x00);
  data.push_back(0x10);
  data.insert(data.end(), 16, 0xAB);
  data.insert(data.end(), coseKey.begin(), coseKey.end());
  return data;
}

Bytes ec2Key(size_t xSize) {
  CborWriter key;
  // map() is given the number of pairs and the entries follow as separate calls, so 5 has to match
  // the five pairs written here and on the next line.
  key.map(5).integer(1).integer(2).integer(3).integer(-7).integer(-1).integer(1);
  key.integer(-2).bytes(filled(xSize, 0x01)).integer(-3).bytes(filled(32, 0x02));
  return key.result();
}

}  // namespace

TEST(Base64Url, EncodesWithoutPaddingOrTheStandardSigns) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  // 0xFB alone splits into 62 and 48, which are "-" and "w"; the rows run through one, two and
  // three bytes, so each remainder is covered.
  const Case cases[] = {
      {{}, ""},
      {{0xFB}, "-w"},
      {{0xFB, 0xFF}, "-_8"},
      {{0xFB, 0xFF, 0xBF}, "-_-_"},
      {bytesOf("hello"), "aGVsbG8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Url::encode(c.bytes), c.text);
    EXPECT_EQ(Base64Url::decode(json(c.text)), c.bytes) << c.text;
  }
  // All 256 byte values in one input, so each has to survive the round trip.
  Bytes every;
  for (int i = 0; i < 256; ++i) every.push_back(static_cast<std::uint8_t>(i));
  const std::string text = Base64Url::encode(every);
  EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
  EXPECT_EQ(Base64Url::decode(json(text)), every);
}

TEST(Base64Url, DecodingRefusesWhatIsNotBase64) {
  struct Case {
    json value;
    std::optional<Bytes> bytes;
  };
  // Decoding is wider than encoding: it takes both alphabets and correct padding. The 7 characters
  // of "aGVsbG8" need one "=", so two are refused. Values that aren't strings give nothing instead
  // of throwing.
  const Case cases[] = {
      {"aGVsbG8", bytesOf("hello")},
      {"aGVsbG8=", bytesOf("hello")},  // the standard form, padded
      {"+/+/", Bytes{0xFB, 0xFF, 0xBF}},
      {"", Bytes{}},
      {"a", std::nullopt},          // a length of 1 modulo 4
      {"aGVs bG8", std::nullopt},   // whitespace
      {"aGVs*bG8", std::nullopt},
      {"aGVsbG8==", std::nullopt},  // more padding than the length needs
      {42, std::nullopt},
      {nullptr, std::nullopt},
      {json::array(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Url::decode(c.value), c.bytes) << c.value.dump();
}

TEST(CborCursor, ReadsHeadsAndRefusesReservedAndIndefiniteOnes) {
  struct Case {
    Bytes bytes;
    bool read;
    int major;
    std::uint64_t argument;
  };
  // The top three bits of a head are the major type, the low five the argument or its size. 0x39
  // is major 1 with 25, so two bytes follow: 0x0100 = 256. Low bits 28 to 30 are reserved and 31
  // marks an indefinite length.
  const Case cases[] = {
      {{0x18, 0x2A}, true, 0, 42},
      {{0x17}, true, 0, 23},
      {{0x39, 0x01, 0x00}, true, 1, 256},
      {{0x1B, 0, 0, 0, 1, 0, 0, 0, 0}, true, 0, 1ULL << 32},
      {{0x19, 0x01}, false, 0, 0},  // one byte of two
      {{0x1C}, false, 0, 0},
      {{0x1F}, false, 0, 0},
      {{0x9F}, false, 0, 0},  // an indefinite array
      {{}, false, 0, 0},
  };
  for (const auto& c : cases) {
    CborCursor cursor(c.bytes);
    auto head = cursor.readHead();
    ASSERT_EQ(head.has_value(), c.read);
    if (!head) continue;
    EXPECT_EQ(head->major, c.major);
    EXPECT_EQ(head->argument, c.argument);
  }
}

TEST(CborCursor, SkippingStopsAtTheDepthAndWidthLimits) {
  auto nested = [](int levels) {
    // 0x81 is an array of one item, so each byte adds one level around the final number.
    Bytes out(levels, 0x81);
    out.push_back(0x00);
    return out;
  };
  auto tagged = [](int tags) {
    // 0xC1 is a tag around the item that follows it.
    Bytes out(tags, 0xC1);
    out.push_back(0x00);
    return out;
  };
  auto wideMap = [](std::uint64_t entries) {
    CborWriter map;
    map.map(entries);
    // The keys all differ, so a refusal comes from the number of entries and not from a repeated
    // key.
    for (std::uint64_t i = 0; i < entries; ++i) map.integer(static_cast<long long>(i)).integer(0);
    return map.result();
  };
  struct Case {
    const char* name;
    Bytes bytes;
    bool skipped;
  };
  // The number inside counts as a level, so 15 arrays are the deepest that pass. Tags have a limit
  // of their own: 16 pass where 16 arrays fail. 0x45 announces five bytes but only two follow.
  const Case cases[] = {
      {"15 arrays around a number: 16 levels", nested(15), true},
      {"16 arrays around a number: 17 levels", nested(16), false},
      {"17 nested arrays", nested(17), false},
      {"16 tags", tagged(16), true},
      {"17 tags", tagged(17), false},
      {"1023 entries", wideMap(1023), true},
      {"1024 entries", wideMap(1024), false},
      {"a string longer than the input", {0x45, 0x01, 0x02}, false},
      {"an indefinite map", {0xBF, 0xFF}, false},
  };
  for (const auto& c : cases) {
    CborCursor cursor(c.bytes);
    EXPECT_EQ(cursor.skip(), c.skipped) << c.name;
  }
}

TEST(PasskeyReplies, FindsTheAuthenticatorDataOfAnAttestationObject) {
  const Bytes data = authDataWith(ec2Key(32));
  CborWriter good;
  // authData comes last, behind a statement with nested arrays and maps, so the reader has to skip
  // a whole value correctly to find it.
  good.map(3).text("fmt").text("packed").text("attStmt").map(2).text("alg").integer(-7).text("x5c").array(2);
  good.bytes(filled(3, 1)).map(1).text("deep").array(1).integer(1);
  good.text("authData").bytes(data);
  EXPECT_EQ(PasskeyReplies::authData(good.result()), data);

  CborWriter badText;
  // 0xC3 opens a two-byte character and 0x28 can't continue it. One bad key refuses the object,
  // although a good authData follows.
  badText.map(2).text("\xC3\x28").text("x").text("authData").bytes(data);
  EXPECT_FALSE(PasskeyReplies::authData(badText.result()));
  CborWriter numberKey;
  numberKey.map(2).integer(1).text("x").text("authData").bytes(data);
  EXPECT_FALSE(PasskeyReplies::authData(numberKey.result()));
  CborWriter none;
  none.map(1).text("fmt").text("none");
  EXPECT_FALSE(PasskeyReplies::authData(none.result()));
  EXPECT_FALSE(PasskeyReplies::authData(Bytes{0xA0}));  // an empty map
}

// COSE keys to SubjectPublicKeyInfo: EC2 P-256 and OKP Ed25519 have a DER key, RSA only its algorithm.
TEST(PasskeyReplies, ReadsCoseKeysIntoSubjectPublicKeyInfo) {
  CborWriter ed;
  ed.map(4).integer(1).integer(1).integer(3).integer(-8).integer(-1).integer(6).integer(-2).bytes(filled(32, 7));
  CborWriter rsa;
  rsa.map(4).integer(1).integer(3).integer(3).integer(-257).integer(-1).bytes(filled(256, 9)).integer(-2).bytes(hex("010001"));
  CborWriter noAlgorithm;
  noAlgorithm.map(1).integer(1).integer(2);
  struct Case {
    const char* name;
    Bytes data;
    std::optional<long long> algorithm;
    size_t derSize;
    std::string derStart;
  };
  // The DER sizes agree with their first bytes: 0x30 0x59 is a sequence of 89 bytes plus 2 of
  // head, 91, and 0x2a gives 42 + 2 = 44. In the last row the flag byte is 0x40, so the attested
  // data flag is set and the refusal comes from the length: the data ends right where the
  // credential id would begin.
  const Case cases[] = {
      {"ES256", authDataWith(ec2Key(32)), -7, 91, "3059"},
      {"EdDSA", authDataWith(ed.result()), -8, 44, "302a"},
      {"RS256", authDataWith(rsa.result()), -257, 0, ""},
      {"P-256 with a 31-byte x", authDataWith(ec2Key(31)), -7, 0, ""},
      {"no algorithm", authDataWith(noAlgorithm.result()), std::nullopt, 0, ""},
      {"no attested data flag", authDataWith(ec2Key(32), 0x05), std::nullopt, 0, ""},
      {"55 bytes", Bytes(55, 0x40), std::nullopt, 0, ""},
  };
  for (const auto& c : cases) {
    auto key = PasskeyReplies::publicKey(c.data);
    ASSERT_EQ(key.has_value(), c.algorithm.has_value()) << c.name;
    if (!key) continue;
    EXPECT_EQ(key->algorithm, *c.algorithm) << c.name;
    // A key without DER counts as size 0, which is how a row says that the algorithm is known but
    // the key isn't converted.
    EXPECT_EQ(key->der ? key->der->size() : 0, c.derSize) << c.name;
    if (key->der) {
      char start[5];
      std::snprintf(start, sizeof start, "%02x%02x", (*key->der)[0], (*key->der)[1]);
      EXPECT_EQ(start, c.derStart) << c.name;
    }
  }
  // The P-256 key ends in its coordinates.
  auto key = PasskeyReplies::publicKey(authDataWith(ec2Key(32)));
  ASSERT_TRUE(key && key->der);
  EXPECT_EQ(Bytes(key->der->end() - 64, key->der->end() - 32), filled(32, 0x01));
  EXPECT_EQ(Bytes(key->der->end() - 32, key->der->end()), filled(32, 0x02));

  // A credential id whose length reaches the end of the data leaves no key.
  Bytes cut = authDataWith({});
  // With an empty key the data is 71 bytes, and the 16-byte id ends exactly at the last one.
  EXPECT_FALSE(PasskeyReplies::publicKey(cut));
}

TEST(PasskeyReplies, RegistrationLeavesOutWhatCannotBeRead) {
  CborWriter rsa;
  // The RSA key lacks its exponent, yet the algorithm can still be read and reported.
  rsa.map(3).integer(1).integer(3).integer(3).integer(-257).integer(-1).bytes(filled(256, 9));
  CborWriter object;
  object.map(3).text("fmt").text("none").text("attStmt").map(0).text("authData").bytes(authDataWith(rsa.result()));
  json reply = PasskeyReplies::registration({{1, 2}, bytesOf("{}"), object.result(), {"usb"}, "cross-platform"});
  EXPECT_EQ(reply["kind"], "create");
  EXPECT_EQ(reply["id"], "AQI");
  EXPECT_EQ(reply["transports"], json::array({"usb"}));
  EXPECT_EQ(reply["publicKeyAlgorithm"], -257);
  EXPECT_FALSE(reply.contains("publicKey"));
  EXPECT_TRUE(reply.contains("authenticatorData"));

  json bare = PasskeyReplies::registration({{1}, bytesOf("{}"), {}, {"usb"}, "cross-platform"});
  // The empty attestation object itself stays in the reply as an empty string; only the fields
  // derived from it are missing.
  EXPECT_EQ(bare["attestationObject"], "");
  EXPECT_FALSE(bare.contains("authenticatorData"));
  EXPECT_FALSE(bare.contains("publicKeyAlgorithm"));

  json signedIn = PasskeyReplies::assertion({{1}, bytesOf("{}"), {5}, {6}, {}, "cross-platform"});
  // The whole object is compared, so an added or missing field fails. "e30" is the text {} and the
  // empty user handle stays as "".
  EXPECT_EQ(signedIn, (json{{"kind", "get"}, {"id", "AQ"}, {"clientDataJSON", "e30"}, {"authenticatorData", "BQ"},
                            {"signature", "Bg"}, {"userHandle", ""}, {"attachment", "cross-platform"}}));
}
