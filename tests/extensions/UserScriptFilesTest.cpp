// User scripts kept in an extension's own folder: the wrapped file of a script (named by its text), the
// saved list with the clean-up of unused files, the world configurations, and the paths a script's
// "file" entries may read. A folder of its own per case.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "TempDir.h"
#include "extensions/UserScriptFiles.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that cannot be opened reads as an empty text, so a missing file shows up as a failed
// comparison and not as an exception.
std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary and closes at the end of its statement, so the text is on disk before
// the next call.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The shape of a script's "js" entry: a list holding one object, [{"code": source}].
json code(const std::string& source) { return json::array({{{"code", source}}}); }

// The members are built in the order they stand, folder from dir and files from folder, so that
// order must stay. The object is made before SetUp creates the folder. Each test gets a fixture of
// its own, and with it an empty folder.
struct UserScripts : ::testing::Test {
  test::TempDir dir;
  fs::path folder = dir / "ext";
  UserScriptFiles files{folder};
  void SetUp() override { fs::create_directories(folder); }
  std::string text(const std::string& relative) { return read(folder / relative); }
  std::vector<std::string> scriptFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a "_varnel" that does not exist yet gives no names instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder / "_varnel", ec))
      if (entry.path().filename().string().starts_with("us-")) names.push_back(entry.path().filename().string());
    // Directory order is not defined; sorting lets the names be compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Sets the file's time back, so the age limit of the clean-up can be tested without waiting.
  void age(const std::string& name, int seconds) {
    const fs::path path = folder / "_varnel" / name;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
  }
};

TEST_F(UserScripts, AScriptIsWrappedIntoAFileNamedByItsText) {
  const std::string path = files.file({{"id", "a"}, {"js", code("console.log(1)")}, {"includeGlobs", {"*x*"}}});
  ASSERT_TRUE(path.starts_with("_varnel/us-")) << path;
  // After the prefix come 16 characters of name and a three-character ending.
  ASSERT_EQ(path.size(), std::string("_varnel/us-").size() + 16 + 3);
  const std::string wrapped = text(path);
  // Dropping the 8 characters of "_varnel/" leaves the bare name, which must come out again from
  // the finished text. The name therefore covers the wrapping as well as the script's code.
  EXPECT_EQ(UserScriptFiles::nameFor(wrapped), path.substr(8));
  // The label opens a block around the whole script, which gives the lines before the code a way
  // out: "break varnel_user_script" skips the script.
  EXPECT_TRUE(wrapped.starts_with("/* Tolva: a user script (chrome.userScripts) */\nvarnel_user_script: {\n"));
  EXPECT_NE(wrapped.find("  const __varnelIn = [\"*x*\"], __varnelOut = [];\n"), std::string::npos);
  EXPECT_NE(wrapped.find("  const chrome = (() => {\n"), std::string::npos);
  EXPECT_TRUE(wrapped.ends_with("  const browser = chrome;\nconsole.log(1)\n;\n\n}")) << wrapped;

  // Only what ends up in the text changes the name. Another id gives the same file, while other
  // code or missing globs give a new one. The world is matched exactly: "MAIN" leaves out the
  // reduced chrome object, but "main" is treated like no world at all.
  struct Case {
    json script;
    bool sameFile;  // as the first script
    bool reducedChrome;
  } cases[] = {
      {{{"id", "other id"}, {"js", code("console.log(1)")}, {"includeGlobs", {"*x*"}}}, true, true},
      {{{"id", "a"}, {"js", code("console.log(1)")}, {"includeGlobs", {"*x*"}}, {"world", "USER_SCRIPT"}}, true, true},
      {{{"id", "a"}, {"js", code("console.log(1)")}, {"includeGlobs", {"*x*"}}, {"world", "main"}}, true, true},
      {{{"id", "a"}, {"js", code("console.log(1)")}, {"includeGlobs", {"*x*"}}, {"world", "MAIN"}}, false, false},
      {{{"id", "a"}, {"js", code("console.log(2)")}, {"includeGlobs", {"*x*"}}}, false, true},
      {{{"id", "a"}, {"js", code("console.log(1)")}}, false, true},
  };
  for (const auto& c : cases) {
    const std::string other = files.file(c.script);
    EXPECT_EQ(other == path, c.sameFile) << c.script.dump();
    EXPECT_EQ(text(other).find("const chrome = ") != std::string::npos, c.reducedChrome) << c.script.dump();
  }
}

TEST_F(UserScripts, GlobsThatAreNotListsOfTextsCountAsNone) {
  // A bare text and a list of numbers both end up as empty lists; the script is still written.
  const std::string path = files.file({{"js", code("x")}, {"includeGlobs", "*"}, {"excludeGlobs", {1, 2}}});
  EXPECT_NE(text(path).find("const __varnelIn = [], __varnelOut = [];"), std::string::npos);
}

TEST_F(UserScripts, FileSourcesAreReadOnlyFromInsideTheFolderWithoutLinks) {
  write(folder / "lib" / "one.js", "ONE");
  write(dir / "outside.js", "OUTSIDE");
  fs::create_symlink(dir / "outside.js", folder / "lib" / "link.js");
  fs::create_directory_symlink(dir.path(), folder / "up");
  // Only the first and last entries may be read. The others climb out with "..", pass through a
  // linked file or folder, name a missing file or carry no known key; each is skipped without
  // failing the whole script.
  const json js = json::array({{{"file", "lib/one.js"}},
                               {{"file", "../outside.js"}},
                               {{"file", "lib/../../outside.js"}},
                               {{"file", "lib/link.js"}},
                               {{"file", "up/outside.js"}},
                               {{"file", "lib/missing.js"}},
                               {{"nothing", true}},
                               {{"code", "TWO"}}});
  const std::string wrapped = text(files.file({{"js", js}, {"world", "MAIN"}}));
  // Every source is followed by a line break and ";", so an unfinished last line cannot run into
  // the next source: "ONE\n;\nTWO\n;\n". The skipped entries leave no trace between the two.
  EXPECT_TRUE(wrapped.ends_with("break varnel_user_script;\n\nONE\n;\nTWO\n;\n\n}")) << wrapped;
  EXPECT_EQ(wrapped.find("OUTSIDE"), std::string::npos);
}

TEST_F(UserScripts, NothingIsWrittenThroughALinkOrOutsideTheFolder) {
  // An extension that ships its own "_varnel" as a link to elsewhere gets refused, and nothing lands there.
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", folder / "_varnel");
  EXPECT_THROW(files.file({{"js", code("x")}}), UserScriptFiles::Failure);
  EXPECT_THROW(files.save(json::array()), UserScriptFiles::Failure);
  EXPECT_THROW(files.configureWorld({{"worldId", "a"}}), UserScriptFiles::Failure);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  // A stored list that is a link is not read: its target's text never reaches the extension.
  fs::remove(folder / "_varnel");
  // This time the folder is real and only the two files in it are links. Reading them gives empty
  // lists, where the writing calls above threw.
  fs::create_directories(folder / "_varnel");
  write(dir / "secret.json", "[\"secret\"]");
  fs::create_symlink(dir / "secret.json", folder / "_varnel" / "userscripts.json");
  fs::create_symlink(dir / "secret.json", folder / "_varnel" / "worlds.json");
  EXPECT_EQ(files.list(), json::array());
  EXPECT_EQ(files.worlds(), json::array());
  // Saving replaces the link itself; the file it pointed to stays as it was.
  files.save(json::array({{{"id", "a"}, {"js", code("x")}}}));
  EXPECT_EQ(read(dir / "secret.json"), "[\"secret\"]");
  EXPECT_FALSE(fs::is_symlink(folder / "_varnel" / "userscripts.json"));
}

TEST_F(UserScripts, SavingKeepsTheListAndRemovesOnlyOldFilesNobodyUses) {
  EXPECT_EQ(files.list(), json::array());
  const json a = {{"id", "a"}, {"js", code("A")}};
  const json b = {{"id", "b"}, {"js", code("B")}};
  // Written by file() alone and never part of a saved list, like a script that runs once. Only its
  // age protects it from the clean-up.
  const std::string once = files.file({{"id", "execute-1"}, {"js", code("ONCE")}});
  files.save(json::array({a, b}));
  EXPECT_EQ(text("_varnel/userscripts.json"), json::array({a, b}).dump());
  EXPECT_EQ(files.list(), json::array({a, b}));
  EXPECT_EQ(scriptFiles().size(), 3u);  // a, b and the young one-shot file

  // Old and unused: gone at the next save; used or young: kept.
  age(once.substr(8), 61);
  // The files are aged after these calls, so even a rewrite by file() could not make them young
  // again. At the save below, A is old but listed and stays; B is just as old, no longer listed,
  // and goes.
  const std::string fileA = files.file(a).substr(8);
  const std::string fileB = files.file(b).substr(8);
  age(fileA, 600);
  age(fileB, 600);
  files.save(json::array({a}));
  EXPECT_EQ(scriptFiles(), std::vector<std::string>({fileA}));

  // A is now unlisted too and still 600 seconds old. Had the save before renewed its time, it
  // would count as young and stay.
  files.save(json::array());
  EXPECT_EQ(text("_varnel/userscripts.json"), "[]");
  EXPECT_TRUE(scriptFiles().empty());
  // Something that is not a list is saved as an empty one.
  files.save(json{{"id", "x"}});
  EXPECT_EQ(files.list(), json::array());

  // A damaged list reads as an empty one and does not throw.
  write(folder / "_varnel" / "userscripts.json", "not json");
  EXPECT_EQ(files.list(), json::array());
}

TEST_F(UserScripts, AWorldConfigurationIsReplacedMovedLastOrReset) {
  EXPECT_EQ(files.worlds(), json::array());
  // The steps build on each other: "after" is the whole stored list once that step has run. An
  // entry without a worldId has a slot of its own, so {"csp": "e"} replaces {"csp": "d"} and
  // leaves "a" alone. A replaced entry moves to the end. Resetting "b", which was never set,
  // changes nothing, and a value that is not an object is stored as {} in the slot without an id.
  struct Step {
    json properties;
    json after;
  } steps[] = {
      {{{"worldId", "a"}, {"csp", "x"}}, json::array({{{"worldId", "a"}, {"csp", "x"}}})},
      {{{"csp", "d"}}, json::array({{{"worldId", "a"}, {"csp", "x"}}, {{"csp", "d"}}})},
      {{{"worldId", "a"}, {"csp", "y"}}, json::array({{{"csp", "d"}}, {{"worldId", "a"}, {"csp", "y"}}})},
      {{{"csp", "e"}, {"messaging", true}}, json::array({{{"worldId", "a"}, {"csp", "y"}}, {{"csp", "e"}, {"messaging", true}}})},
      {{{"worldId", "a"}, {"reset", true}}, json::array({{{"csp", "e"}, {"messaging", true}}})},
      {{{"worldId", "b"}, {"reset", true}}, json::array({{{"csp", "e"}, {"messaging", true}}})},
      {"not an object", json::array({json::object()})},
  };
  for (const auto& step : steps) {
    files.configureWorld(step.properties);
    EXPECT_EQ(files.worlds(), step.after) << step.properties.dump();
  }
  // Valid JSON and a list, but its entries are not objects, so none of them comes back.
  write(folder / "_varnel" / "worlds.json", "[1, 2]");
  EXPECT_EQ(files.worlds(), json::array());
}

}  // namespace
}  // namespace tolva
