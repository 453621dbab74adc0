/*
 * Checks the two forms of extension id: 32 letters from a to p, derived from a manifest key, and
 * "local-" with eight lowercase hexadecimal digits, made anew for an unpacked folder.
 */
#include <gtest/gtest.h>

#include <set>

#include "extensions/engine/ExtensionID.h"

namespace tolva {
namespace {

TEST(ExtensionID, OnlyPackagedAndFolderIdsArePathSafe) {
  // Two of the rows have the right length, so only the check of each character stops them:
  // "../../.." is eight characters long, and "../" with 29 letters makes 32.
  struct Case {
    const char* id;
    bool valid;
  } cases[] = {
      {"abcdefghijklmnopabcdefghijklmnop", true},
      {"local-0123abcd", true},
      {"abcdefghijklmnopabcdefghijklmnoq", false},   // q is past p
      {"abcdefghijklmnopabcdefghijklmno", false},    // 31 letters
      {"abcdefghijklmnopabcdefghijklmnopa", false},  // 33 letters
      {"ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP", false},
      {"local-0123ABCD", false},
      {"local-0123abc", false},
      {"local-0123abcg", false},
      {"local-../../..", false},
      {"../abcdefghijklmnopabcdefghijklm", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtensionID::valid(c.id), c.valid) << c.id;
}

TEST(ExtensionID, AKeyGivesTheLettersOfItsDigest) {
  // SHA-256 of the decoded bytes, its first 32 hexadecimal digits as a–p.
  EXPECT_EQ(ExtensionID::fromKey("dG9sdmEgdGVzdCBrZXkgYnl0ZXM="), "npjlfjlckgfkcmflgnbgomlkgdelemab");
  // Line breaks and spaces inside the key are skipped, so a wrapped key keeps its id.
  EXPECT_EQ(ExtensionID::fromKey("dG9sdmEgdGVz\n dCBrZXkgYnl0ZXM="), "npjlfjlckgfkcmflgnbgomlkgdelemab");
  for (const char* bad : {"", "not base64!", "abc", "===="}) EXPECT_EQ(ExtensionID::fromKey(bad), "") << bad;
}

TEST(ExtensionID, FolderIdsAreNewAndValid) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto id = ExtensionID::newUnpacked();
    EXPECT_TRUE(ExtensionID::valid(id)) << id;
    seen.insert(id);
  }
  // A repeated id would leave the set smaller.
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace tolva
