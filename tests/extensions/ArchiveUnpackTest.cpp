/*
 * Unpacks small tar archives from memory and checks what reaches the disk. Archives that break a
 * rule must give the matching failure and no output folder. A good one must give files with tamed
 * permission bits, owned by the user running the test.
 */
#include <gtest/gtest.h>

#include <archive_entry.h>
#include <sys/stat.h>

#include <fstream>

#include "CrxKit.h"
#include "TempDir.h"
#include "platform/ArchiveUnpack.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using test::CrxKit;
using Failure = ArchiveUnpack::Failure;
using Entry = CrxKit::Entry;

// The first number caps the bytes, the second the entries. Three entries against a cap of 2, or 13
// + 4096 bytes against 4000, are both `tooLarge`.
constexpr ArchiveUnpack::Limits roomy{1 << 20, 100};

// Each archive breaks one rule after a harmless first entry: nothing at all may be written, not even that
// first entry, because every entry is checked before the first write.
TEST(ArchiveUnpack, AnEntryBreakingARuleStopsTheUnpackBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string archive;
    ArchiveUnpack::Limits limits;
    Failure failure;
  };
  const Entry first{"first.txt", "written first"};
  // `./first.txt` counts as a repeat of `first.txt`, so names are compared by the path they lead
  // to, not by their spelling.
  const std::vector<Case> cases = {
      {"a symbolic link", CrxKit::tar({first, {"link", "/etc/passwd", true}}), roomy, Failure::entry},
      {"a hard link", CrxKit::tar({first, {"hard", "first.txt", false, true}}), roomy, Failure::entry},
      {"a character device", CrxKit::tar({first, {"dev", "", false, false, 0644, AE_IFCHR}}), roomy, Failure::entry},
      {"a pipe", CrxKit::tar({first, {"pipe", "", false, false, 0644, AE_IFIFO}}), roomy, Failure::entry},
      {"an absolute path", CrxKit::tar({first, {"/tmp/tolva-absolute", "x"}}), roomy, Failure::entry},
      {"a path climbing out", CrxKit::tar({first, {"a/../../outside", "x"}}), roomy, Failure::entry},
      {"a name given twice", CrxKit::tar({first, {"./first.txt", "again"}}), roomy, Failure::entry},
      {"too many entries", CrxKit::tar({first, {"b", "b"}, {"c", "c"}}), {1 << 20, 2}, Failure::tooLarge},
      {"larger than the cap", CrxKit::tar({first, {"big", std::string(4096, 'x')}}), {4000, 100}, Failure::tooLarge},
      {"not an archive", "plain text, not an archive", roomy, Failure::unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path into = dir / "out";
    const auto unpacked = ArchiveUnpack::fromMemory(c.archive, into, c.limits);
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error(), c.failure);
    EXPECT_FALSE(fs::exists(into));
    // From `out`, the path `a/../../outside` would land here, beside the output folder.
    EXPECT_FALSE(fs::exists(dir / "outside"));
  }
  EXPECT_FALSE(fs::exists("/tmp/tolva-absolute"));
}

TEST(ArchiveUnpack, WritesPlainFilesWithoutOwnerOrSetIdBits) {
  test::TempDir dir;
  const fs::path into = dir / "out";
  const auto unpacked = ArchiveUnpack::fromMemory(
      CrxKit::tar({{"a/", ""}, {"a/run", "#!/bin/sh\n", false, false, 06777}, {"a/text", "hello", false, false, 0666}}),
      into, roomy);
  ASSERT_TRUE(unpacked);
  std::ifstream in(into / "a/text");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "hello");
  struct stat info {};
  ASSERT_EQ(::stat((into / "a/run").c_str(), &info), 0);
  // 06777 loses the set-id bits (06000) and write access for group and others (022), which leaves
  // 0755. Likewise 0666 becomes 0644.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((into / "a/text").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(info.st_uid, ::getuid());
}

}  // namespace
}  // namespace tolva
