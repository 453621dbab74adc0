// An extension's old file system in its own folder: what the shim's operations do to the files, and that
// no name, link or size takes them anywhere else.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "TestFiles.h"
#include "extensions/engine/ExtensionFileSystem.h"

using nlohmann::json;
using tolva::ExtensionFileSystem;
using tolva::test::readFile;

namespace {

namespace fs = std::filesystem;

// Encodes file contents the way the write and read operations carry them. The length is passed on
// its own, so zero bytes in the input are kept. GLib allocates the text, so it is copied into a
// string and freed here.
std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// The arguments of a call, in order.
template <class... Values>
json args(Values&&... values) {
  // Starts as an explicit array so that args(json::array()) becomes [[]]: one argument, the empty
  // path, rather than no argument.
  json out = json::array();
  (out.push_back(json(std::forward<Values>(values))), ...);
  return out;
}

// A path: the names in order.
json at(std::initializer_list<std::string> names) {
  // A default json is null, so without this an empty list of names would not be a path at all.
  json out = json::array();
  for (const auto& name : names) out.push_back(name);
  return out;
}

// gtest builds a new fixture for each test, so no test sees another's files. The extension's
// folder lies two levels below the temporary directory, which leaves room beside it for files that
// must stay untouched. The order of the members matters: folder is made from dir, and files from
// folder.
struct FileSystem : ::testing::Test {
  tolva::test::TempDir dir;
  fs::path folder = dir / "File Systems" / "local-0000000a";
  ExtensionFileSystem files{folder};

  // The value, or "error: <name>".
  json run(const std::string& operation, const json& given) {
    // Turns success and failure into one json, so a single comparison covers both. An operation
    // with nothing to tell answers null, hence the many checks against nullptr.
    auto answer = files.run(operation, given);
    return answer ? answer.value() : json("error: " + answer.error().message);
  }
};

// One tree is carried through the whole test, so the calls depend on their order.
TEST_F(FileSystem, FilesAreMadeWrittenReadListedMovedAndRemovedInTheFolder) {
  // The empty path names the extension's own folder, which counts as a directory before the first
  // make.
  EXPECT_EQ(run("kind", args(json::array())), "directory");
  EXPECT_EQ(run("make", args(at({"persistent"}), "directory")), nullptr);
  EXPECT_EQ(run("make", args(at({"persistent", "shots"}), "directory")), nullptr);
  EXPECT_EQ(run("make", args(at({"persistent", "shots", "a.txt"}), "file")), nullptr);
  EXPECT_EQ(run("write", args(at({"persistent", "shots", "a.txt"}), 0, base64("hello world"))), nullptr);
  EXPECT_EQ(readFile(folder / "persistent" / "shots" / "a.txt"), "hello world");
  // Over the end: the gap is zeros; truncating cuts.
  EXPECT_EQ(run("write", args(at({"persistent", "shots", "a.txt"}), 13, base64("!"))), nullptr);
  // "hello world" is 11 bytes; writing at 13 leaves bytes 11 and 12 as zeros and makes 14 in all.
  // The length is given because a string built from the literal alone would end at the first zero.
  EXPECT_EQ(readFile(folder / "persistent" / "shots" / "a.txt"), std::string("hello world\0\0!", 14));
  EXPECT_EQ(run("truncate", args(at({"persistent", "shots", "a.txt"}), 5)), nullptr);
  // The offset applies to the data only: from 1, "hello" gives "ello", while the size told is
  // still that of the whole file, 5.
  json read = run("read", args(at({"persistent", "shots", "a.txt"}), 1));
  EXPECT_EQ(read["data"], base64("ello"));
  EXPECT_EQ(read["size"], 5);
  EXPECT_GT(read["modified"].get<long long>(), 0);
  EXPECT_EQ(run("make", args(at({"persistent", "shots", "b"}), "directory")), nullptr);
  EXPECT_EQ(run("list", args(at({"persistent", "shots"}))), json::parse(R"([["a.txt","file"],["b","directory"]])"));
  // The target is the full new path with its new name, not the folder to move into.
  EXPECT_EQ(run("move", args(at({"persistent", "shots", "a.txt"}), at({"persistent", "shots", "b", "c.txt"}))), nullptr);
  EXPECT_EQ(readFile(folder / "persistent" / "shots" / "b" / "c.txt"), "hello");
  // The last argument allows removing a directory with its contents. Without it, shots is refused
  // because b is still inside.
  EXPECT_EQ(run("remove", args(at({"persistent", "shots"}), false)), "error: InvalidModificationError");
  EXPECT_EQ(run("remove", args(at({"persistent", "shots"}), true)), nullptr);
  EXPECT_FALSE(fs::exists(folder / "persistent" / "shots"));
}

TEST_F(FileSystem, RefusesWhatWouldLeaveTheFolderOrBreakTheRules) {
  ASSERT_EQ(run("make", args(at({"t"}), "directory")), nullptr);
  ASSERT_EQ(run("make", args(at({"t", "f"}), "file")), nullptr);
  fs::create_directories(dir / "outside");
  std::ofstream(dir / "outside" / "secret") << "not the extension's";
  // The link's own name is harmless and lies inside the folder, so checking names alone would let
  // it through. The cases below use it as a parent and as the last name.
  fs::create_directory_symlink(dir / "outside", folder / "t" / "away");
  // Each row is a call that must fail. Names that are "..", empty, or hold a slash or a zero byte
  // give EncodingError, and so does a path that is a plain text. The limit counts the end of a
  // write: one byte at offset largestFile would make a file one byte too long.
  const struct {
    const char* operation;
    json args;
    const char* error;
  } cases[] = {
      {"kind", args(at({"t", ".."})), "EncodingError"},
      {"kind", args(at({"..", "outside"})), "EncodingError"},
      {"make", args(at({"t", "a/b"}), "file"), "EncodingError"},
      {"make", args(at({"t", ""}), "file"), "EncodingError"},
      {"make", args(at({"t", std::string("a\0b", 3)}), "file"), "EncodingError"},
      {"kind", args("t"), "EncodingError"},
      {"read", args(at({"t", "away", "secret"})), "TypeMismatchError"},
      {"list", args(at({"t", "away"})), "TypeMismatchError"},
      {"remove", args(at({"t", "away"}), true), "TypeMismatchError"},
      {"move", args(at({"t", "f"}), at({"t", "away", "f"})), "NotFoundError"},
      {"make", args(at({"missing", "f"}), "file"), "NotFoundError"},
      {"make", args(at({"t", "f"}), "directory"), "TypeMismatchError"},
      {"read", args(at({"t"})), "TypeMismatchError"},
      {"read", args(at({"t", "none"})), "NotFoundError"},
      {"remove", args(json::array(), true), "InvalidModificationError"},
      {"move", args(at({"t"}), at({"t", "inner"})), "InvalidModificationError"},
      {"write", args(at({"t", "f"}), 0, "not base64!"), "InvalidStateError"},
      {"write", args(at({"t", "f"}), ExtensionFileSystem::largestFile, base64("x")), "QuotaExceededError"},
      {"truncate", args(at({"t", "f"}), ExtensionFileSystem::largestFile + 1), "QuotaExceededError"},
      {"frobnicate", args(at({"t", "f"})), "InvalidStateError"},
  };
  // The rows share one tree, so a refused call that still changed t or f would upset the rows
  // after it.
  for (const auto& c : cases) EXPECT_EQ(run(c.operation, c.args), std::string("error: ") + c.error) << c.args.dump();
  // An error name alone does not show that nothing happened, so the file behind the link and the
  // source of the refused moves are checked too.
  EXPECT_EQ(readFile(dir / "outside" / "secret"), "not the extension's");
  EXPECT_TRUE(fs::exists(folder / "t" / "f"));
}

}  // namespace
