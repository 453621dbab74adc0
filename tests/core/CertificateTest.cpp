/*
 * Checks how certificate bytes become readable fields, using certificates made on the spot instead
 * of stored ones. Each test builds a TestCertificate from a set of Fields, hands its DER bytes to
 * Certificate::parse, and compares the result with what went in. The parser answers with an
 * optional, so tests assert it holds a value before reading fields, and malformed input must come
 * back empty. The text helpers for times and bytes are checked directly, without a certificate.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "TestCertificate.h"
#include "core/Certificate.h"

using namespace tolva;
using tolva::test::TestCertificate;

namespace {

// For n bytes this asks for n - 1 pairs with a colon and one last pair without, so 32 bytes must
// give 95 characters. Upper case is required, and bytes must be at least 1 because the subtraction
// is unsigned.
bool hexPairs(const std::string& text, std::size_t bytes) {
  return std::regex_match(text, std::regex("([0-9A-F]{2}:){" + std::to_string(bytes - 1) + "}[0-9A-F]{2}"));
}

}  // namespace

// The fields of generated certificates read back as they were made.
TEST(Certificate, ReadsTheFieldsOfGeneratedCertificates) {
  struct Case {
    const char* what;
    TestCertificate::Fields fields;
    std::string subject;
    std::vector<std::string> names;
    std::string key;
    std::string serial;
  };
  // Left untouched, so its row in the table also pins the defaults of Fields.
  TestCertificate::Fields plain;
  TestCertificate::Fields named;
  named.commonName = "bank.example";
  named.organisation = "Example Bank";
  named.alternativeNames = {"DNS:bank.example", "DNS:www.bank.example", "IP:::1", "email:ops@bank.example"};
  named.serial = 0x1234;
  named.rsa = true;
  TestCertificate::Fields bare;
  bare.commonName = "";
  bare.organisation = "Nameless";
  bare.alternativeNames = {};
  // In DER, 255 takes a leading zero byte to stay positive; the expected "FF" shows that this byte
  // must not reach the text.
  bare.serial = 255;
  const std::vector<Case> cases = {
      {"loopback, EC", plain, "CN=tolva.test", {"IP:127.0.0.1", "DNS:tolva.test"}, "EC 256 bits", "01"},
      {"named, RSA", named, "O=Example Bank,CN=bank.example",
       {"DNS:bank.example", "DNS:www.bank.example", "IP:0:0:0:0:0:0:0:1", "email:ops@bank.example"},
       "RSA 2048 bits", "12:34"},
      {"no CN, no names", bare, "O=Nameless", {}, "EC 256 bits", "FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the certificate is made, so time spent making it moves notBefore later than
    // before - 60; the 5 second tolerance absorbs that.
    const std::time_t before = std::time(nullptr);
    TestCertificate made(c.fields);
    auto read = Certificate::parse(made.der);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->subject, c.subject);
    EXPECT_EQ(read->issuer, c.subject);  // self-signed
    EXPECT_TRUE(read->selfIssued);
    EXPECT_EQ(read->commonName, c.fields.commonName);
    EXPECT_EQ(read->alternativeNames, c.names);
    EXPECT_EQ(read->keyKind, c.key);
    EXPECT_EQ(read->serial, c.serial);
    EXPECT_EQ(read->version, 3);
    EXPECT_EQ(read->signatureAlgorithm, c.fields.rsa ? "sha256WithRSAEncryption" : "ecdsa-with-SHA256");
    EXPECT_NEAR(static_cast<double>(read->notBefore), static_cast<double>(before - 60), 5.0);
    EXPECT_EQ(read->notAfter - read->notBefore, 3600);
    EXPECT_TRUE(hexPairs(read->sha256, 32)) << read->sha256;
    EXPECT_TRUE(hexPairs(read->sha1, 20)) << read->sha1;
  }
}

// A certificate issued by another names that issuer; fingerprints tell certificates apart.
TEST(Certificate, ReadsTheIssuerAndTellsCertificatesApart) {
  TestCertificate::Fields authority;
  authority.commonName = "Tolva Test Authority";
  authority.alternativeNames = {};
  TestCertificate root(authority);
  TestCertificate::Fields site;
  site.commonName = "site.example";
  TestCertificate leaf(site, root);

  auto read = Certificate::parse(leaf.der);
  auto issuer = Certificate::parse(root.der);
  ASSERT_TRUE(read && issuer);
  EXPECT_EQ(read->issuer, "CN=Tolva Test Authority");
  EXPECT_EQ(read->issuerCommonName, "Tolva Test Authority");
  EXPECT_FALSE(read->selfIssued);
  EXPECT_TRUE(issuer->selfIssued);
  EXPECT_NE(read->sha256, issuer->sha256);
  EXPECT_NE(read->sha1, issuer->sha1);
}

// Bytes that are not exactly one certificate give nothing, and nothing breaks.
TEST(Certificate, RefusesBytesThatAreNotOneCertificate) {
  TestCertificate made(TestCertificate::Fields{});
  auto truncated = made.der;
  // The outer DER length now promises more bytes than remain.
  truncated.resize(truncated.size() / 2);
  auto trailing = made.der;
  // The certificate itself is intact here, so parse has to notice that input is left over.
  trailing.push_back(0);
  auto flipped = made.der;
  // Turns the leading SEQUENCE tag 0x30 into 0xCF.
  flipped[0] ^= 0xFF;
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"empty", {}},
      {"truncated", truncated},
      {"trailing byte", trailing},
      {"not DER", flipped},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(Certificate::parse(bytes).has_value());
  }
}

TEST(Certificate, WritesTimesAndBytesForPeople) {
  EXPECT_EQ(Certificate::utcText(0), "1970-01-01 00:00:00 UTC");
  // 1797277800 is 20801 whole days plus 71400 seconds, which is 19:50.
  EXPECT_EQ(Certificate::utcText(1797277800), "2026-12-14 19:50:00 UTC");
  EXPECT_EQ(Certificate::hexPairs({}), "");
  EXPECT_EQ(Certificate::hexPairs({0x0a, 0xff, 0x00}), "0A:FF:00");
}
