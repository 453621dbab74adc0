/*
 * Takes extension packages through the two steps of an install: `open` checks the container, the
 * header and the signature against an expected id and yields the archive inside, then `unpack`
 * writes that archive to a folder. CrxKit builds the packages, so a test can spoil one detail and
 * see which kind of refusal results. Two generated keys, shared by the tests, stand for the
 * extension itself and for a stranger. A last round trip uses a package made by Chromium, where it
 * is installed, so that reader and test kit cannot merely agree with each other.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <fstream>

#include "CrxKit.h"
#include "TempDir.h"
#include "extensions/CrxPackage.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using test::CrxKit;
using Kind = CrxRefusal::Kind;

// Key generation is slow enough to do once.
const CrxKit::Key& ownKey() {
  static const CrxKit::Key key = CrxKit::makeKey();
  return key;
}
const CrxKit::Key& otherKey() {
  static const CrxKit::Key key = CrxKit::makeKey();
  return key;
}

// A file that cannot be opened gives an empty text, so comparing with the expected content fails
// instead of throwing.
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CrxPackage, IdTextIsTwoLettersPerByteHighNibbleFirst) {
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += static_cast<char>(i);
  // The bytes 0 to 15 all have a high nibble of 0, so every pair starts with `a` and the second
  // letter runs from `a` to `p`.
  EXPECT_EQ(CrxPackage::idFromBytes(sixteen), "aaabacadaeafagahaiajakalamanaoap");
  EXPECT_EQ(CrxPackage::idFromBytes("\xff"), "pp");
  // This fixes the order of the nibbles: 1 gives `b` and f gives `p`. Swapped they would read
  // `pb`, which 0xff could not reveal.
  EXPECT_EQ(CrxPackage::idFromBytes("\x1f"), "bp");
  EXPECT_EQ(ownKey().id().size(), 32u);
  EXPECT_NE(ownKey().id(), otherKey().id());
}

TEST(CrxPackage, FieldListSkipsOtherWireTypesAndStopsAtMalformedData) {
  struct Case {
    const char* name;
    std::string message;
    std::vector<std::pair<std::uint64_t, std::string>> expected;
  };
  // A key is the field number shifted left by 3, plus the wire type. 300 needs two varint bytes,
  // so skipping the value means reading on until a byte without the continuation bit.
  const std::string varintField = CrxKit::varint((5 << 3) | 0) + CrxKit::varint(300);
  const std::string fixed64 = CrxKit::varint((6 << 3) | 1) + std::string(8, 'x');
  const std::string fixed32 = CrxKit::varint((7 << 3) | 5) + std::string(4, 'y');
  const std::string group = CrxKit::varint((8 << 3) | 3);
  // Fields read before the malformed spot are kept, and nothing after it is. The length row
  // announces 99 bytes where 5 follow; the ten-byte key is nine continuation bytes and a final
  // one.
  const std::vector<Case> cases = {
      {"in order", CrxKit::field(2, "a") + CrxKit::field(10000, "b"), {{2, "a"}, {10000, "b"}}},
      {"skips varint, fixed64 and fixed32", varintField + fixed64 + fixed32 + CrxKit::field(1, "z"), {{1, "z"}}},
      {"a group ends the list", CrxKit::field(1, "a") + group + CrxKit::field(2, "b"), {{1, "a"}}},
      {"a length past the end ends it", CrxKit::field(1, "a") + CrxKit::varint((2 << 3) | 2) + CrxKit::varint(99) + "short",
       {{1, "a"}}},
      {"a ten-byte key ends it", CrxKit::field(1, "a") + std::string(9, '\x80') + "\x01", {{1, "a"}}},
      {"a truncated fixed64 ends it", CrxKit::varint((6 << 3) | 1) + "1234", {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::uint64_t, std::string>> got;
    for (const auto& [number, bytes] : CrxPackage::fields(c.message)) got.emplace_back(number, std::string(bytes));
    EXPECT_EQ(got, c.expected);
  }
}

TEST(CrxPackage, HeaderFactsDecideBetweenNotACrxAndUnsigned) {
  const std::string archive = CrxKit::extensionZip("Sample", "1.0");
  const std::string good = CrxKit::package(archive, ownKey());
  const std::string id = ownKey().id();
  const std::string wrongMagic = "Cr25" + good.substr(4);
  std::string version2 = good;
  // The version is a little-endian number after the four magic bytes, so changing byte 4 alone
  // turns 3 into 2.
  version2[4] = 2;
  struct Case {
    const char* name;
    std::string package;
    std::optional<Kind> refused;
  };
  // The prefix is 12 bytes: magic, version and header length. Exactly 12 is no package yet, while
  // 13 with an empty header passes as a container and is refused for lack of a proof. In 32 bits,
  // 0xfffffff4 + 12 would wrap to 0 and 0xffffffff + 12 to 11, both seemingly inside the package.
  // The crx id must be the expected one and exactly 16 bytes long.
  const std::vector<Case> cases = {
      {"the signed package", good, std::nullopt},
      {"12 bytes", good.substr(0, 12), Kind::notCrx},
      {"13 bytes, empty header", CrxKit::container(3, 0, "", "z"), Kind::unsignedOrWrong},
      {"wrong magic", wrongMagic, Kind::notCrx},
      {"version 2", version2, Kind::notCrx},
      {"header longer than the package", CrxKit::container(3, 1000, "abc", ""), Kind::notCrx},
      // A length near 2^32 must not wrap around when added to the prefix.
      {"header length 2^32 - 1", CrxKit::container(3, 0xffffffffu, "abcdefgh", ""), Kind::notCrx},
      {"header length 2^32 - 12", CrxKit::container(3, 0xfffffff4u, "abcdefgh", ""), Kind::notCrx},
      {"signed data as a varint is not seen",
       CrxKit::container(3, 4, CrxKit::varint((10000 << 3) | 0) + CrxKit::varint(1), ""), Kind::unsignedOrWrong},
      {"the crx id of another extension", CrxKit::package(archive, id, {{&ownKey(), false}}, CrxKit::idBytes(otherKey().id())),
       Kind::unsignedOrWrong},
      {"a crx id of 15 bytes", CrxKit::package(archive, id, {{&ownKey(), false}}, CrxKit::idBytes(id).substr(0, 15)),
       Kind::unsignedOrWrong},
      {"a crx id of 17 bytes", CrxKit::package(archive, id, {{&ownKey(), false}}, CrxKit::idBytes(id) + "a"),
       Kind::unsignedOrWrong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto opened = CrxPackage::open(c.package, id);
    // Asserted in both directions, so that below either the error or the archive is known to exist
    // before it is read.
    ASSERT_EQ(!opened.ok(), c.refused.has_value());
    if (c.refused) {
      EXPECT_EQ(opened.error().kind, *c.refused);
    } else {
      EXPECT_EQ(*opened, archive);
    }
  }
}

TEST(CrxPackage, ProofsAreTriedInOrderAndOnlyTheExtensionsOwnKeyCounts) {
  const std::string archive = CrxKit::extensionZip("Sample", "1.0");
  const std::string id = ownKey().id();
  const CrxKit::Proof foreignGood{&otherKey(), false};
  // The flag marks a signature that is spoiled, so this proof carries the right key but must not
  // verify.
  const CrxKit::Proof ownBad{&ownKey(), true};
  const CrxKit::Proof ownGood{&ownKey(), false};
  struct Case {
    const char* name;
    std::vector<CrxKit::Proof> proofs;
    bool passes;
  };
  // The first row shows that neither a stranger's proof nor a failing one of our own ends the
  // search. The second shows that a stranger's good signature cannot make up for our bad one.
  const std::vector<Case> cases = {
      {"another id's good signature, our bad one, our good one", {foreignGood, ownBad, ownGood}, true},
      {"another id's good signature, our bad one", {foreignGood, ownBad}, false},
      {"only another id's key", {foreignGood}, false},
      {"no proofs", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto opened = CrxPackage::open(CrxKit::package(archive, id, c.proofs), id);
    EXPECT_EQ(opened.ok(), c.passes);
    if (!opened.ok()) {
      EXPECT_EQ(opened.error().kind, Kind::unsignedOrWrong);
    }
  }
  // A package checked for an id other than its own is refused however well it is signed.
  EXPECT_FALSE(CrxPackage::open(CrxKit::package(archive, ownKey()), otherKey().id()).ok());
  // A changed byte in the archive breaks the signature.
  std::string tampered = CrxKit::package(archive, ownKey());
  // The archive is the last part of the package, so a byte 30 from the end lies in it, and the
  // header stays as it was signed.
  tampered[tampered.size() - 30] ^= 0x01;
  const auto opened = CrxPackage::open(tampered, id);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().kind, Kind::unsignedOrWrong);
  EXPECT_EQ(opened.error().text(), "The extension's signature doesn't hold up");
}

TEST(CrxPackage, ArchivesThatBreakARuleAreRefusedBeforeAnythingIsWritten) {
  const std::string manifest = R"({"manifest_version":3,"name":"x","version":"1"})";
  using Entry = CrxKit::Entry;
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  };
  const std::vector<Case> cases = {
      {"a symbolic link deep inside", {{"manifest.json", manifest}, {"a/", ""}, {"a/b/", ""}, {"a/b/c", "/etc/passwd", true}}},
      {"an absolute path", {{"manifest.json", manifest}, {"/tmp/evil", "x"}}},
      {"a path climbing out", {{"manifest.json", manifest}, {"a/../../evil", "x"}}},
      {"a name given twice", {{"manifest.json", manifest}, {"manifest.json", manifest}}},
      {"no manifest at the top", {{"inner/", ""}, {"inner/manifest.json", manifest}}},
  };
  test::TempDir dir;
  const fs::path destination = dir / "Extensions" / ".staging-x";
  fs::create_directories(destination);
  // An older install is already in place, so the loop can show that a refused archive leaves it
  // alone.
  std::ofstream(destination / "old.txt") << "old";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto unpacked = CrxPackage::unpack(CrxKit::zip(c.entries), destination);
    ASSERT_FALSE(unpacked.ok());
    EXPECT_EQ(unpacked.error().kind, Kind::unpack);
    // The destination keeps its old content, and no work folder is left beside it.
    EXPECT_EQ(readFile(destination / "old.txt"), "old");
    // The one entry is the destination itself. A leftover work folder would make it 2, and so
    // would the climbing path, since `a/../../evil` taken from the destination lands in this
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Extensions"), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(dir / "evil"));
    // `/tmp` is shared with other programs, so only a file with the entry's own content counts as
    // written by the unpack.
    EXPECT_FALSE(fs::exists("/tmp/evil") && readFile("/tmp/evil") == "x");
  }
  const auto notZip = CrxPackage::unpack("not a zip at all", destination);
  ASSERT_FALSE(notZip.ok());
  EXPECT_EQ(notZip.error().kind, Kind::unpack);
}

TEST(CrxPackage, UnpackReplacesTheDestinationWithAPrivateFolderWithoutSetIdBits) {
  test::TempDir dir;
  const fs::path destination = dir / "Extensions" / ".staging-x";
  fs::create_directories(destination);
  std::ofstream(destination / "old.txt") << "old";
  const std::string manifest = R"({"manifest_version":3,"name":"x","version":"1"})";
  const auto unpacked = CrxPackage::unpack(
      CrxKit::zip({{"manifest.json", manifest}, {"bin/", ""}, {"bin/tool", "#!/bin/sh\n", false, false, 06755},
                   {"shared.txt", "text", false, false, 0666}}),
      destination);
  ASSERT_TRUE(unpacked.ok()) << unpacked.error().text();
  EXPECT_EQ(readFile(destination / "manifest.json"), manifest);
  // The new folder takes the place of the old one; the two are not merged.
  EXPECT_FALSE(fs::exists(destination / "old.txt"));
  struct stat info {};
  ASSERT_EQ(::stat(destination.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((destination / "bin/tool").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((destination / "shared.txt").c_str(), &info), 0);
  // The mask covers the set-id and sticky bits and write access for group and others. An entry
  // stored as 0666 must therefore lose 022; the remaining bits are left open.
  EXPECT_EQ(info.st_mode & 07022, 0u);
}

// Our reader against the packer of a peer: a package Chromium made from a folder and our key opens for
// the key's id, and the same package with one byte changed does not.
TEST(CrxPackage, OpensAPackageMadeByChromium) {
  // GLib hands over a newly allocated path, or null when the program is not found. It is needed
  // until the spawn is over and freed after that.
  gchar* chromium = g_find_program_in_path("chromium");
  if (!chromium) GTEST_SKIP() << "Chromium is not installed";
  test::TempDir dir;
  const fs::path folder = dir / "packed";
  fs::create_directories(folder);
  const std::string manifest = R"({"manifest_version":3,"name":"Packed","version":"2.5"})";
  std::ofstream(folder / "manifest.json") << manifest;
  std::ofstream(dir / "key.pem") << CrxKit::privatePem(ownKey());
  const std::string packArg = "--pack-extension=" + folder.string();
  const std::string keyArg = "--pack-extension-key=" + (dir / "key.pem").string();
  // A profile inside the temporary folder keeps the run away from the user's own browser data.
  const std::string profileArg = "--user-data-dir=" + (dir / "profile").string();
  // These are bare pointers into the strings above, which must stay alive and unchanged until the
  // spawn returns. The null ends the list.
  const char* argv[] = {chromium, "--headless", "--no-sandbox", "--disable-gpu", profileArg.c_str(),
                        packArg.c_str(), keyArg.c_str(), nullptr};
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, nullptr, nullptr, &status, nullptr);
  // Freed before the assertion, which would leave the function early on failure.
  g_free(chromium);
  ASSERT_TRUE(ran);
  // Chromium puts the package beside the folder, under the folder's name. Success is judged by
  // this file rather than by the exit status.
  const std::string package = readFile(dir / "packed.crx");
  ASSERT_FALSE(package.empty()) << "Chromium made no package";

  const auto opened = CrxPackage::open(package, ownKey().id());
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  // Neither this folder nor its parent exists yet, so the unpack has to create both.
  const fs::path destination = dir / "Extensions" / ".staging-packed";
  ASSERT_TRUE(CrxPackage::unpack(*opened, destination).ok());
  EXPECT_EQ(readFile(destination / "manifest.json"), manifest);

  EXPECT_FALSE(CrxPackage::open(package, otherKey().id()).ok());
  std::string tampered = package;
  // The last byte belongs to the archive, so the header still parses and it is the signature that
  // fails.
  tampered.back() ^= 0x01;
  EXPECT_FALSE(CrxPackage::open(tampered, ownKey().id()).ok());
}

TEST(CrxPackage, RefusalsSayWhatHappened) {
  // A refused download carries the HTTP status, which becomes part of its text; the kinds below
  // need no number and are made with `of`.
  EXPECT_EQ((CrxRefusal{Kind::download, 404, {}}.text()), "The Chrome Web Store answered 404");
  EXPECT_EQ(CrxRefusal::of(Kind::notAnID).text(), "That isn't a Chrome Web Store link or extension id");
  EXPECT_EQ(CrxRefusal::of(Kind::notCrx).text(), "What came back isn't a Chrome extension");
  EXPECT_EQ(CrxRefusal::of(Kind::unpack).text(), "The extension couldn't be unpacked");
}

}  // namespace
}  // namespace tolva
