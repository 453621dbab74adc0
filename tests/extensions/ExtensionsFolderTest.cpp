/*
 * Checks how an extension id becomes a path: folder() and staging() must accept and refuse the
 * same ids, and both results lie directly under the root given to the constructor.
 */
#include <gtest/gtest.h>

#include "extensions/ExtensionsFolder.h"

namespace tolva {

TEST(ExtensionsFolder, OnlyAValidIdMakesAPath) {
  ExtensionsFolder folder("/x/Extensions");
  // A store id is 32 letters from a to p, so the third id fails by its final q alone.
  struct Case {
    const char* id;
    bool valid;
  } cases[] = {
      {"abcdefghijklmnopabcdefghijklmnop", true},  {"local-0a1b2c3d", true},
      {"abcdefghijklmnopabcdefghijklmnoq", false}, {"abcdefghijklmnopabcdefghijklmno", false},
      {"local-0A1B2C3D", false},                   {"local-0a1b2c3", false},
      {"../../etc", false},                        {"", false},
      {"local-../../x", false},                    {"ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folder.folder(c.id).has_value(), c.valid) << c.id;
    EXPECT_EQ(folder.staging(c.id).has_value(), c.valid) << c.id;
  }
  EXPECT_EQ(*folder.folder("local-0a1b2c3d"), "/x/Extensions/local-0a1b2c3d");
  EXPECT_EQ(*folder.staging("local-0a1b2c3d"), "/x/Extensions/.staging-local-0a1b2c3d");
}

}  // namespace tolva
