/*
 * Checks signatures over bytes in memory and over files, with key pairs made afresh in each test.
 * A signature counts only for the exact bytes and the key it was made with, and bad input of any
 * kind tried here gives a plain false or an empty hash.
 */
#include <gtest/gtest.h>

#include "ReleaseKit.h"
#include "TempDir.h"
#include "updater/ReleaseSignature.h"

using tolva::ReleaseSignature;
using tolva::test::ReleaseKit;
using tolva::test::TempDir;

namespace {

TEST(ReleaseSignature, OnlyTheKeysOwnSignatureOverTheSameBytesPasses) {
  const auto keys = ReleaseKit::makeKeys();
  const auto other = ReleaseKit::makeKeys();
  const std::string feed = R"({"version":"0.2.0","build":2})";
  const std::string signature = ReleaseKit::sign(keys, feed);
  std::string flipped = signature;
  // One changed bit keeps the length, so the refusal has to come from the signature check itself.
  flipped[10] ^= 1;
  struct Case {
    const char* what;
    std::string key;
    std::string data;
    std::string signature;
    bool passes;
  };
  // Each row after the first changes one field of the good one, so its refusal has a single cause.
  // The built-in key reads as a key but did not sign this feed.
  const Case cases[] = {
      {"good", keys.publicPem, feed, signature, true},
      {"signed by another key", other.publicPem, feed, signature, false},
      {"tampered feed", keys.publicPem, R"({"version":"0.2.0","build":3})", signature, false},
      {"broken signature", keys.publicPem, feed, flipped, false},
      {"no signature", keys.publicPem, feed, "", false},
      {"key that does not read", "not a key", feed, signature, false},
      {"the built-in key", ReleaseSignature::builtInKey, feed, signature, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ReleaseSignature::verify(c.key, c.data, c.signature), c.passes) << c.what;
}

TEST(ReleaseSignature, ArchiveFilesAndTheirHash) {
  TempDir dir;
  const auto keys = ReleaseKit::makeKeys();
  // 3 MiB, so that a reader working in blocks has many to go through. The copy below adds a single
  // byte at the very end, which a reader that stops early would miss.
  const std::string body(3 << 20, 'x');
  ReleaseKit::writeFile(dir / "a.tar", body);
  const std::string signature = ReleaseKit::sign(keys, body);
  EXPECT_TRUE(ReleaseSignature::verifyFile(keys.publicPem, dir / "a.tar", signature));
  ReleaseKit::writeFile(dir / "b.tar", body + "y");
  EXPECT_FALSE(ReleaseSignature::verifyFile(keys.publicPem, dir / "b.tar", signature));
  EXPECT_FALSE(ReleaseSignature::verifyFile(keys.publicPem, dir / "missing.tar", signature));
  ReleaseKit::writeFile(dir / "abc", "abc");
  // The well-known SHA-256 test value for "abc", in lower-case hex.
  EXPECT_EQ(ReleaseSignature::sha256Hex(dir / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(ReleaseSignature::sha256Hex(dir / "missing"));
}

}  // namespace
