/*
 * Checks how feed text becomes a release and how a stated minimum system version is compared with
 * a given one. The parsing tests start from one small valid document, change keys in it and parse
 * it again, so a refusal can be pinned on the changed key. A bad required key, length or address
 * refuses the whole document, while a blank or non-text hash leaves just that field empty.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "updater/ReleaseFeed.h"

using nlohmann::json;
using tolva::Release;
using tolva::ReleaseFeed;

namespace {

// The host that both addresses must be on, and whether plain http is allowed.
const ReleaseFeed::Rules site{"tolva.app", false};

json feed() {
  return {{"version", "0.2.0"},
          {"build", 42},
          {"url", "https://tolva.app/Tolva-0.2.0.tar.xz"},
          {"dmg", "https://tolva.app/download"},
          {"sha256", std::string(64, 'a')}};
}

std::optional<Release> parsed(const json& doc, const ReleaseFeed::Rules& rules = site) {
  return ReleaseFeed::parse(doc.dump(), rules);
}

TEST(ReleaseFeed, ReadsEveryKey) {
  json doc = feed();
  doc["notes"] = "  Faster tabs\n";
  doc["minimumSystemVersion"] = "2.36";
  doc["length"] = 31457280;
  doc["unknown"] = true;
  auto release = parsed(doc);
  ASSERT_TRUE(release);
  EXPECT_EQ(release->version, "0.2.0");
  EXPECT_EQ(release->build, 42);
  EXPECT_EQ(release->archive, "https://tolva.app/Tolva-0.2.0.tar.xz");
  EXPECT_EQ(release->manual, "https://tolva.app/download");
  EXPECT_EQ(release->notes, "Faster tabs");
  EXPECT_EQ(release->minimumSystemVersion, "2.36");
  EXPECT_EQ(release->length, 31457280);
  EXPECT_FALSE(parsed(feed())->length) << "a feed without a length";
}

TEST(ReleaseFeed, BuildInAnyOfItsForms) {
  struct Case {
    json value;
    std::optional<std::int64_t> build;
  };
  // A whole number counts as a JSON number, even when written 42.0, or as text with an optional
  // sign. Text has to be the number and nothing else, so a space on either side refuses it. The
  // largest signed 64-bit value still passes as text, and one more is refused instead of wrapping
  // or being clamped.
  const Case cases[] = {
      {42, 42}, {42.0, 42}, {"42", 42}, {"+42", 42}, {"-3", -3}, {"9223372036854775807", INT64_MAX},
      {" 42", std::nullopt}, {"42 ", std::nullopt}, {"4.2", std::nullopt}, {"42a", std::nullopt}, {"", std::nullopt},
      {42.5, std::nullopt}, {"9223372036854775808", std::nullopt}, {true, std::nullopt}, {json::array(), std::nullopt},
  };
  for (const auto& c : cases) {
    json doc = feed();
    doc["build"] = c.value;
    auto release = parsed(doc);
    if (c.build) {
      ASSERT_TRUE(release) << c.value.dump();
      EXPECT_EQ(release->build, *c.build) << c.value.dump();
    } else {
      EXPECT_FALSE(release) << c.value.dump();
    }
  }
}

TEST(ReleaseFeed, MissingOrWrongKeysGiveNothing) {
  // The hash is not in this list because a release without one still parses. An array stands for
  // the wrong type, as no key here takes one.
  for (const char* key : {"version", "build", "url", "dmg"}) {
    json doc = feed();
    doc.erase(key);
    EXPECT_FALSE(parsed(doc)) << key;
    doc = feed();
    doc[key] = json::array();
    EXPECT_FALSE(parsed(doc)) << key;
  }
  // A length that is no positive whole number of bytes is a feed this program does not read.
  for (const json& length : {json(0), json(-1), json(1.5), json("100"), json(18446744073709551615ull)}) {
    json doc = feed();
    // The last value is 2^64 - 1, which would turn into -1 if it were forced into a signed 64-bit
    // integer. Text is refused here although the build number accepts it.
    doc["length"] = length;
    EXPECT_FALSE(parsed(doc)) << length;
  }
  // Valid JSON that is no object, an object without keys and text that is no JSON all end as an
  // empty result, not as an exception.
  EXPECT_FALSE(ReleaseFeed::parse("[]", site));
  EXPECT_FALSE(ReleaseFeed::parse("{}", site));
  EXPECT_FALSE(ReleaseFeed::parse("not json", site));
}

TEST(ReleaseFeed, HashIsTrimmedAndLowered) {
  json doc = feed();
  doc["sha256"] = "  " + std::string(64, 'A') + "\n";
  EXPECT_EQ(parsed(doc)->sha256, std::string(64, 'a'));
  // Only spaces trim down to nothing, which counts as no hash. The release itself must still be
  // there, since the check reads through it.
  doc["sha256"] = "   ";
  EXPECT_FALSE(parsed(doc)->sha256);
  doc["sha256"] = 5;
  EXPECT_FALSE(parsed(doc)->sha256);
}

TEST(ReleaseFeed, AddressesStayOnTheFeedsHostOverHttps) {
  struct Case {
    std::string url;
    ReleaseFeed::Rules rules;
    bool passes;
  };
  const ReleaseFeed::Rules local{"127.0.0.1", true};
  // The host has to match as a whole, so a longer name that merely begins with it fails. The port
  // plays no part in the match, and the scheme is compared in lower case only.
  const Case cases[] = {
      {"https://tolva.app/a.tar", site, true},
      {"https://elsewhere.example/a.tar", site, false},
      {"https://tolva.app.evil.example/a.tar", site, false},
      {"http://tolva.app/a.tar", site, false},
      {"HTTPS://tolva.app/a.tar", site, false},
      {"file:///etc/passwd", site, false},
      {"not an address", site, false},
      {"http://127.0.0.1:8080/a.tar", local, true},
      {"http://127.0.0.2:8080/a.tar", local, false},
  };
  for (const auto& c : cases)
    for (const char* key : {"url", "dmg"}) {
      json doc = feed();
      // The other address stays a good one on the feed's own host.
      const std::string good = c.rules.allowHttp ? "http://127.0.0.1:8080/b.tar" : "https://tolva.app/b.tar";
      doc["url"] = doc["dmg"] = good;
      doc[key] = c.url;
      EXPECT_EQ(bool(parsed(doc, c.rules)), c.passes) << key << " " << c.url;
    }
}

TEST(ReleaseFeed, MinimumSystemVersion) {
  struct Case {
    std::optional<std::string> minimum;
    std::array<std::int64_t, 3> system;
    bool runs;
  };
  // Parts are compared as numbers from the left, and those past the third are ignored. A part that
  // is no number counts as 0, so "x.2" means 0.2. An empty part is dropped: "2..37" means 2.37 and
  // refuses 2.36.0, which 2.0.37 would have let through.
  const Case cases[] = {
      {std::nullopt, {0, 0, 0}, true},     {"", {0, 0, 0}, true},           {"2", {2, 0, 0}, true},
      {"2.36", {2, 35, 9}, false},         {"2.36", {2, 36, 0}, true},      {"2.36.0.5", {2, 36, 0}, true},
      {"x.2", {0, 2, 0}, true},            {"x.2", {0, 1, 9}, false},       {"2..37", {2, 36, 0}, false},
      {"2..37", {2, 37, 0}, true},         {"3", {2, 99, 99}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReleaseFeed::runsOn(c.minimum, c.system), c.runs) << c.minimum.value_or("(none)");
  // This is the one check here that depends on the machine running the tests.
  EXPECT_GE(ReleaseFeed::systemVersion()[0], 2);
}

}  // namespace
