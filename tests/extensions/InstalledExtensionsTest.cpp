/*
 * Exercises the list of installed extensions as a file on disk: what is read from hand-written
 * JSON, what is written back, and what becomes of a file that cannot be accepted. One table drives
 * the reading cases, each in its own temporary folder, and follows read() with write(), so a good
 * list must round-trip and a refused one must survive beside its replacement. A second test looks
 * at the raw JSON to tell an absent key from one that holds false.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "extensions/InstalledExtensions.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string contents(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* kStoreId = "abcdefghijklmnopabcdefghijklmnop";

TEST(InstalledExtensions, ReadsWhatItWroteAndSetsAsideWhatItCannotRead) {
  struct Case {
    const char* name;
    std::string file;  // written as the file; the case's list is what reading it gives
    // One bad record refuses the whole file, so this is 0 wherever setAside is true.
    std::size_t records;
    bool setAside;
  } cases[] = {
      {"one full record",
       R"([{"id":"local-0a1b2c3d","name":"A","version":"1","enabled":true,"fromStore":false,"permissions":["tabs","site:*://x/*"],"pinned":true,"source":"/src/a"}])",
       1, false},
      {"null pinned and source", std::string(R"([{"id":")") + kStoreId +
                                     R"(","name":"B","version":"2","enabled":false,"fromStore":true,"permissions":[],"pinned":null,"source":null}])",
       1, false},
      {"an extra key", R"([{"id":"local-00000000","name":"C","version":"3","enabled":true,"fromStore":false,"permissions":[],"later":5}])", 1, false},
      {"empty list", "[]", 0, false},
      {"enabled given as 1", R"([{"id":"local-00000000","name":"C","version":"3","enabled":1,"fromStore":false,"permissions":[]}])", 0, true},
      {"enabled missing", R"([{"id":"local-00000000","name":"C","version":"3","fromStore":false,"permissions":[]}])", 0, true},
      {"a number among the permissions", R"([{"id":"local-00000000","name":"C","version":"3","enabled":true,"fromStore":false,"permissions":[1]}])", 0, true},
      {"an id that names no folder", R"([{"id":"../../x","name":"C","version":"3","enabled":true,"fromStore":false,"permissions":[]}])", 0, true},
      {"pinned as text", R"([{"id":"local-00000000","name":"C","version":"3","enabled":true,"fromStore":false,"permissions":[],"pinned":"yes"}])", 0, true},
      {"not JSON", "[{\"id\":", 0, true},
      {"an object, not a list", "{}", 0, true},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const fs::path file = dir / "installed.json";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // read() opens the file.
    std::ofstream(file) << c.file;
    InstalledExtensions installed(file);
    auto records = installed.read();
    EXPECT_EQ(records.size(), c.records) << c.name;
    // "[]" and a refused file both give no records; setAside() is what tells them apart.
    EXPECT_EQ(installed.setAside().has_value(), c.setAside) << c.name;
    if (c.setAside) {
      // Nothing of it is lost: the next save writes a new file and the old bytes stay beside it.
      ASSERT_TRUE(installed.write({{"local-11111111", "New", "1", true, false, {}, std::nullopt, std::nullopt}})) << c.name;
      EXPECT_EQ(contents(*installed.setAside()), c.file) << c.name;
      EXPECT_EQ(installed.read().size(), 1u) << c.name;
      continue;
    }
    // What was read writes back to an equal list (an extra key is dropped).
    ASSERT_TRUE(installed.write(records)) << c.name;
    EXPECT_EQ(installed.read(), records) << c.name;
    EXPECT_EQ(contents(file).find("later"), std::string::npos) << c.name;
  }
}

TEST(InstalledExtensions, WritesOptionalKeysOnlyWhenSet) {
  test::TempDir dir;
  // Nothing in the test creates the Extensions folder, so the list has to do it for write() to
  // succeed.
  InstalledExtensions installed(dir / "Extensions" / "installed.json");
  InstalledExtension bare{"local-0a1b2c3d", "Bare", "1.0", true, false, {"storage"}, std::nullopt, std::nullopt};
  // pinned is set to false here, which is a different value from not being set and must reach the
  // file.
  InstalledExtension full{kStoreId, "Full", "2.0", false, true, {}, false, "/home/x/ext"};
  ASSERT_TRUE(installed.write({bare, full}));
  auto text = contents(installed.file());
  auto json = nlohmann::json::parse(text);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_FALSE(json[0].contains("pinned"));
  EXPECT_FALSE(json[0].contains("source"));
  EXPECT_EQ(json[1]["pinned"], false);
  EXPECT_EQ(json[1]["source"], "/home/x/ext");
  auto back = installed.read();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], bare);
  EXPECT_EQ(back[1], full);
  ASSERT_TRUE(installed.write({}));
  EXPECT_EQ(contents(installed.file()), "[]");
}

}  // namespace
}  // namespace tolva
