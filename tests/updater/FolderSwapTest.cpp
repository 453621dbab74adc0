/*
 * Tests the updater's folder swap on real folders and tar archives inside a temporary folder.
 * Installs lays out a running build A, packs a build B and copies it into a work folder; the swap
 * tests hand these to FolderSwap::finish and then read from the disk what the install folder
 * holds. Failed moves are played by replacing the rename and exchange functions that finish is
 * given. The order of steps counts: an archive must have its final bytes before its hash is taken
 * and before it is copied into the work folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include "Immutable.h"
#include "ReleaseKit.h"
#include "TempDir.h"
#include "updater/FolderSwap.h"

using tolva::FolderSwap;
using tolva::InstalledCopy;
using tolva::Release;
using tolva::test::ReleaseKit;
using tolva::test::TempDir;
using Refused = FolderSwap::Refused;
namespace fs = std::filesystem;

namespace {

// The refusal, or none once the swap went through.
std::optional<Refused> refusalOf(const tolva::Result<void, Refused>& outcome) {
  // The outcome is true when the swap went through, so the error is read only when there is one.
  if (outcome) return std::nullopt;
  return outcome.error();
}

// The id that marks a manifest as this application's. Folders and archives under another id have
// to be refused or left alone.
constexpr const char* appId = "app.tolva.browser";

// A running install folder with build 1, and release archives made beside it.
struct Installs {
  // Members are made in the order they are declared, and folder is built from dir, so dir has to
  // stay first.
  TempDir dir;
  fs::path folder = dir / "opt" / "tolva";
  ReleaseKit::Keys keys = ReleaseKit::makeKeys();

  Installs() {
    ReleaseKit::writeManifest(folder, appId, "0.1.0", 1);
    ReleaseKit::writeFile(folder / "tolva", "build A");
  }
  // Looked up anew on each call, so after a swap it describes what is on the disk then, not what
  // was there before.
  InstalledCopy running() const { return InstalledCopy::at(folder); }
  std::string runningText() const { return ReleaseKit::readFile(folder / "tolva"); }

  // A release archive holding a folder "tolva" with this manifest.
  fs::path archive(const std::string& id, long long build, const std::string& name = "B.tar") {
    // The last part has to be "tolva", because the archive stores the files under the packed
    // folder's own name. The part before it carries the archive's name, so two archives of one
    // test do not share their files.
    const fs::path staging = dir / ("make-" + name) / "tolva";
    // Only the build number varies. The version is 0.2.0 and the program's text "build B" for
    // whatever build is packed, so a test that needs to tell build 2 from build 3 must ask for the
    // number.
    ReleaseKit::writeManifest(staging, id, "0.2.0", build);
    ReleaseKit::writeFile(staging / "tolva", "build B");
    ReleaseKit::writeFile(staging / "resources" / "strip.css", "css");
    const fs::path out = dir / name;
    ReleaseKit::tarFolder(staging, out);
    return out;
  }
  // The archive as downloaded into a fresh work folder.
  FolderSwap::Downloaded downloaded(const fs::path& archive, const std::string& signature) {
    // The work folder is named for build 2 whatever the archive holds. A second download in the
    // same test may meet the same name, hence the overwriting copy.
    const fs::path work = FolderSwap::workFolder(running(), 2);
    fs::create_directories(work);
    fs::copy_file(archive, work / FolderSwap::archiveName, fs::copy_options::overwrite_existing);
    return {work, work / FolderSwap::archiveName, signature};
  }
  Release releaseFor(const fs::path& archive) const {
    // The feed's entry says build 2 even when the archive holds another build, so a refusal as not
    // newer has to come from the archive's own manifest. The hash is taken from the file as it is
    // at this moment: call this after any change to the archive.
    return {"0.2.0", 2, "https://tolva.app/B.tar", "https://tolva.app/get", ReleaseKit::sha256Hex(archive), std::nullopt,
            std::nullopt};
  }
};

TEST(FolderSwap, AGoodReleaseReplacesTheFolderAndKeepsTheOldBeside) {
  Installs installs;
  const fs::path archive = installs.archive(appId, 2);
  const auto downloaded = installs.downloaded(archive, ReleaseKit::sign(installs.keys, ReleaseKit::readFile(archive)));
  // Only the public key goes in, as in an installed browser; the private one served to sign the
  // archive's bytes.
  EXPECT_EQ(refusalOf(FolderSwap::finish(installs.releaseFor(archive), downloaded, installs.keys.publicPem, installs.running())),
            std::nullopt);
  EXPECT_EQ(installs.runningText(), "build B");
  EXPECT_EQ(InstalledCopy::readManifest(installs.folder)->build, 2);
  EXPECT_EQ(ReleaseKit::readFile(installs.folder / "resources" / "strip.css"), "css");
  // The replaced build is whole and readable at the old copy's place until a later start clears
  // it.
  EXPECT_EQ(ReleaseKit::readFile(installs.running().oldCopy() / "tolva"), "build A");
  EXPECT_FALSE(fs::exists(downloaded.work));
  // The next start removes the old copy.
  installs.running().removeLeftoverOldCopy();
  EXPECT_FALSE(fs::exists(installs.running().oldCopy()));
}

TEST(FolderSwap, EveryRefusalLeavesTheWorkingInstallUntouched) {
  struct Case {
    const char* what;
    std::string id;
    long long build;
    bool goodKey;
    bool tamper;
    // An empty text takes the hash out of the feed's entry, and "tampered" leaves the one
    // releaseFor computed. Other texts are put in as they are.
    std::optional<std::string> hash;  // nothing: the archive's own
    Refused refused;
  };
  // Each row departs from a good release in one respect, so the expected refusal can have only
  // that cause.
  const Case cases[] = {
      {"signed by another key", appId, 2, false, false, std::nullopt, Refused::signature},
      {"tampered after signing (hash from the feed matches)", appId, 2, true, true, "tampered", Refused::signature},
      {"hash differs from the feed's", appId, 2, true, false, std::string(64, '0'), Refused::hash},
      {"feed names no hash", appId, 2, true, false, "", Refused::hash},
      {"the running build", appId, 1, true, false, std::nullopt, Refused::notNewer},
      {"an older build", appId, 0, true, false, std::nullopt, Refused::notNewer},
      {"another application", "org.other.app", 2, true, false, std::nullopt, Refused::wrongApp},
  };
  for (const auto& c : cases) {
    // A new install for each row, so nothing an earlier refusal left could decide this one.
    Installs installs;
    const fs::path archive = installs.archive(c.id, c.build);
    const auto other = ReleaseKit::makeKeys();
    // Signed before the bytes are changed below, so in the tampered row the signature belongs to
    // the original archive.
    const std::string signature = ReleaseKit::sign(c.goodKey ? installs.keys : other, ReleaseKit::readFile(archive));
    if (c.tamper) {
      std::string bytes = ReleaseKit::readFile(archive);
      // Flips the lowest bit of one byte a third of the way in; of 3000 bytes it would be the one
      // at index 1000. The length stays the same, so only the content can give the change away.
      bytes[bytes.size() / 3] ^= 1;
      ReleaseKit::writeFile(archive, bytes);
    }
    // Taken after the tampering, so the hash matches the changed bytes and the signature check
    // alone is left to refuse them.
    Release release = installs.releaseFor(archive);
    if (c.hash && c.hash->empty()) release.sha256.reset();
    else if (c.hash && *c.hash != "tampered") release.sha256 = *c.hash;
    const auto downloaded = installs.downloaded(archive, signature);
    EXPECT_EQ(refusalOf(FolderSwap::finish(release, downloaded, installs.keys.publicPem, installs.running())), c.refused) << c.what;
    // A refusal must leave no trace: the program is still A, no old copy was made, and the work
    // folder is gone.
    EXPECT_EQ(installs.runningText(), "build A") << c.what;
    EXPECT_FALSE(fs::exists(installs.running().oldCopy())) << c.what;
    EXPECT_FALSE(fs::exists(downloaded.work)) << c.what;
  }
}

// The install folder is replaced in one step or not at all.
TEST(FolderSwap, EveryFailedMoveLeavesAWholeCopyInPlace) {
  struct Case {
    const char* what;
    // An errno value, handed to the updater as the exchange's answer.
    int exchangeRefusal;  // 0: the folders are exchanged
    int failingRename;    // the n-th rename fails; 0: none
    const char* runs;     // what the install folder holds afterwards
    std::optional<Refused> refused;
  };
  // The rows stand on either side of the exchange. If it fails, A stays and the update is refused;
  // once it is done, B is installed, and failing to set the old copy aside no longer turns the
  // success into a refusal.
  const Case cases[] = {
      {"the exchange refused", EIO, 0, "build A", Refused::move},
      {"the old copy cannot be set aside", 0, 1, "build B", std::nullopt},
  };
  for (const auto& c : cases) {
    Installs installs;
    const fs::path archive = installs.archive(appId, 2);
    const auto downloaded = installs.downloaded(archive, ReleaseKit::sign(installs.keys, ReleaseKit::readFile(archive)));
    int renames = 0;
    FolderSwap::Moves moves;
    moves.rename = [&](const fs::path& from, const fs::path& to) {
      // The count goes up before it is compared, so the first rename is number 1 and a
      // failingRename of 0 matches none. A rename chosen to fail never reaches the disk.
      return ++renames != c.failingRename && FolderSwap::systemRename(from, to);
    };
    moves.exchange = [&](const fs::path& a, const fs::path& b) {
      // A refusal is answered without touching either folder; with 0 the real exchange is done.
      return c.exchangeRefusal ? c.exchangeRefusal : FolderSwap::systemExchange(a, b);
    };
    auto refused = refusalOf(FolderSwap::finish(installs.releaseFor(archive), downloaded, installs.keys.publicPem,
                                                installs.running(), moves));
    const bool installed = std::string(c.runs) == "build B";
    EXPECT_EQ(refused, c.refused) << c.what;
    EXPECT_EQ(renames, installed ? 1 : 0) << c.what;  // no rename but the old copy's, after the exchange
    EXPECT_EQ(installs.runningText(), c.runs) << c.what;
    EXPECT_EQ(InstalledCopy::readManifest(installs.folder)->build, installed ? 2 : 1) << c.what;
    if (!installed) {
      EXPECT_FALSE(fs::exists(installs.running().oldCopy())) << c.what;
    }
    EXPECT_FALSE(fs::exists(downloaded.work)) << c.what;
  }
}

// Where the file system cannot exchange folders (FUSE, some network file systems), the release goes beside
// the folder as a copy of its own and the folder's program becomes a link to it in one rename: a failed
// step leaves A as it was, the next update switches the link again, and the start after it clears the copy
// the link left.
TEST(FolderSwap, WithoutTheExchangeTheProgramIsSwitchedByOneLink) {
  struct Case {
    const char* what;
    int refusal;        // what the exchange answers
    int failingRename;  // the n-th rename fails; 0: none
    std::optional<Refused> refused;
  };
  // The first three answers mean that the exchange is not to be had here, and the updater goes on
  // with the link. That takes two renames: the first moves the release beside the folder, the
  // second puts the link over the program. The last two rows fail one of them each.
  const Case cases[] = {
      {"a file system without the exchange", EINVAL, 0, std::nullopt},
      {"a file system that does not know it", ENOSYS, 0, std::nullopt},
      {"one that does not support it", EOPNOTSUPP, 0, std::nullopt},
      {"the release cannot be moved beside the folder", EINVAL, 1, Refused::move},
      {"the link cannot be put over the program", EINVAL, 2, Refused::move},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Installs installs;
    // A file that the new release does not contain. It shows later that the folder itself was kept
    // and only its program switched.
    ReleaseKit::writeFile(installs.folder / "tolva.desktop", "Exec=tolva");
    int renames = 0;
    FolderSwap::Moves moves;
    moves.rename = [&](const fs::path& from, const fs::path& to) {
      // The count runs on through both updates of a row. The rows that reach the second update
      // have failingRename 0, so nothing fails there.
      return ++renames != c.failingRename && FolderSwap::systemRename(from, to);
    };
    moves.exchange = [&](const fs::path&, const fs::path&) { return c.refusal; };
    // Makes, signs and installs a release of the given build. It uses moves by reference, so an
    // exchange replaced between two calls takes effect in the second.
    auto update = [&](long long build) {
      const fs::path archive = installs.archive(appId, build, "R" + std::to_string(build) + ".tar");
      const auto downloaded = installs.downloaded(archive, ReleaseKit::sign(installs.keys, ReleaseKit::readFile(archive)));
      auto outcome = refusalOf(FolderSwap::finish(installs.releaseFor(archive), downloaded, installs.keys.publicPem,
                                                  installs.running(), moves));
      EXPECT_FALSE(fs::exists(downloaded.work));
      return outcome;
    };
    const fs::path v2 = installs.dir / "opt" / ".tolva.v2", v3 = installs.dir / "opt" / ".tolva.v3";
    EXPECT_EQ(update(2), c.refused);
    EXPECT_FALSE(fs::exists(installs.folder / ".tolva.next"));
    // After a failed step the program is still A's own file, not a link, and the copy that was
    // moved beside the folder has been taken away again. There is no second update to try from
    // here.
    if (c.refused) {
      EXPECT_EQ(installs.runningText(), "build A");
      EXPECT_FALSE(fs::is_symlink(installs.folder / "tolva"));
      EXPECT_FALSE(fs::exists(v2));
      EXPECT_EQ(installs.running().build(), 1);
      continue;
    }
    // What the person starts is B, and the folder's other files stay for the desktop file.
    EXPECT_EQ(fs::read_symlink(installs.folder / "tolva"), fs::path("../.tolva.v2/tolva"));
    EXPECT_EQ(installs.runningText(), "build B");
    EXPECT_EQ(ReleaseKit::readFile(installs.folder / "tolva.desktop"), "Exec=tolva");
    // The folder stays where it was, while copy names the place the program really runs from. The
    // build is read there too, so the next update is compared with 2 and not with the folder's
    // first build.
    EXPECT_EQ(installs.running().copy, v2);
    EXPECT_EQ(installs.running().build(), 2);
    EXPECT_EQ(installs.running().kind, InstalledCopy::Kind::ownFolder);

    // From B, build 3: switched by the link again, with no exchange tried.
    moves.exchange = [](const fs::path&, const fs::path&) { return EIO; };
    // The exchange would now answer EIO, which the test before this one shows to be a refusal.
    // Success therefore means that it was not called.
    EXPECT_EQ(update(3), std::nullopt);
    EXPECT_EQ(fs::read_symlink(installs.folder / "tolva"), fs::path("../.tolva.v3/tolva"));
    EXPECT_EQ(installs.running().build(), 3);
    // The update leaves the copy it replaced; clearing it is the work of the next start.
    EXPECT_TRUE(fs::exists(v2));
    // The next start clears B, and what a stopped update left: a link not yet in place, a copy not linked.
    fs::create_symlink("../.tolva.v3/tolva", installs.folder / ".tolva.next");
    // This copy carries the application's own manifest, so it may be cleared though its number is
    // higher than the running build's. The one made next has the same kind of name but another id,
    // and must stay.
    fs::copy(v3, installs.dir / "opt" / ".tolva.v4", fs::copy_options::recursive);
    ReleaseKit::writeManifest(installs.dir / "opt" / ".tolva.v5", "org.other.app", "1.0", 5);
    installs.running().removeLeftoverOldCopy();
    EXPECT_FALSE(fs::exists(v2));
    EXPECT_FALSE(fs::exists(installs.dir / "opt" / ".tolva.v4"));
    // symlink_status looks at the link itself. Plain exists would follow it and answer for the
    // program it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(installs.folder / ".tolva.next")));
    EXPECT_TRUE(fs::exists(installs.dir / "opt" / ".tolva.v5")) << "another application's folder stays";
    // Build 3 is running here; its program has the same text as build 2's.
    EXPECT_EQ(installs.runningText(), "build B");
  }
}

// Only a link to a copy beside the folder, named as an update names it, counts as the running copy.
TEST(FolderSwap, AProgramLinkedElsewhereIsNotFollowed) {
  // The wrong targets each miss one part of the form: a relative path, the program's name, the
  // folder's name, its leading dot, and a number after the v.
  const struct {
    const char* target;
    bool followed;
  } cases[] = {
      {"../.tolva.v2/tolva", true},  {"/elsewhere/.tolva.v2/tolva", false}, {"../.tolva.v2/other", false},
      {"../.other.v2/tolva", false}, {"../tolva.v2/tolva", false},          {"../.tolva.vx/tolva", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    TempDir dir;
    const fs::path folder = dir / "opt" / "tolva";
    ReleaseKit::writeManifest(folder, appId, "0.1.0", 1);
    // The target is never created, so the link dangles and the answer has to come from its text
    // alone.
    fs::create_symlink(c.target, folder / "tolva");
    const auto copy = InstalledCopy::at(folder);
    EXPECT_EQ(copy.linked(), c.followed);
    // A link that is not followed leaves the install folder itself as the running copy.
    EXPECT_EQ(copy.copy, c.followed ? dir / "opt" / ".tolva.v2" : folder);
  }
}

TEST(FolderSwap, WorkFoldersLeftByAStoppedRunGoUnlessAnInstallHoldsThem) {
  Installs installs;
  const fs::path beside = installs.folder.parent_path();
  // Two names with a number, as an update makes them, one without a number, and a plain folder
  // that only a link below points to.
  for (const char* name : {".tolva-update-2", ".tolva-update-7", ".tolva-update-x", "elsewhere"})
    ReleaseKit::writeFile(beside / name / "file", "x");
  // A link under a work folder's name. Clearing must not reach through it and empty the folder it
  // points to.
  fs::create_directory_symlink(beside / "elsewhere", beside / ".tolva-update-3");
  // The lock lasts as long as this descriptor is open and stands for an install still at work.
  // Without it the checks below would prove nothing, so the test stops if it cannot be had.
  const int held = FolderSwap::lockWorkFolder(beside / ".tolva-update-7");
  ASSERT_GE(held, 0);
  FolderSwap::removeStaleWorkFolders(installs.running());
  EXPECT_FALSE(fs::exists(beside / ".tolva-update-2"));
  EXPECT_TRUE(fs::exists(beside / ".tolva-update-7" / "file"));
  EXPECT_TRUE(fs::exists(beside / ".tolva-update-x" / "file"));
  EXPECT_TRUE(fs::exists(beside / "elsewhere" / "file"));
  EXPECT_EQ(installs.runningText(), "build A");
  ::close(held);
  // With the descriptor closed the same folder counts as left over and goes, so it was the lock
  // alone that kept it.
  FolderSwap::removeStaleWorkFolders(installs.running());
  EXPECT_FALSE(fs::exists(beside / ".tolva-update-7"));
}

TEST(FolderSwap, OldCopiesOfThisAppAreClearedAndOthersBlockTheSwap) {
  Installs installs;
  const fs::path old = installs.running().oldCopy();
  // An older build of this application lies where the old copy has to go. It may be cleared, so
  // the swap goes through.
  ReleaseKit::writeManifest(old, appId, "0.0.9", 0);
  const fs::path archive = installs.archive(appId, 2);
  auto downloaded = installs.downloaded(archive, ReleaseKit::sign(installs.keys, ReleaseKit::readFile(archive)));
  EXPECT_EQ(refusalOf(FolderSwap::finish(installs.releaseFor(archive), downloaded, installs.keys.publicPem, installs.running())),
            std::nullopt);
  EXPECT_EQ(installs.runningText(), "build B");

  Installs blocked;
  // The same place taken by another application's folder: the swap is refused before the program
  // changes, and that folder keeps its files.
  ReleaseKit::writeManifest(blocked.running().oldCopy(), "org.other.app", "1", 1);
  const fs::path second = blocked.archive(appId, 2);
  downloaded = blocked.downloaded(second, ReleaseKit::sign(blocked.keys, ReleaseKit::readFile(second)));
  EXPECT_EQ(refusalOf(FolderSwap::finish(blocked.releaseFor(second), downloaded, blocked.keys.publicPem, blocked.running())),
            Refused::move);
  EXPECT_EQ(blocked.runningText(), "build A");
  EXPECT_TRUE(fs::exists(blocked.running().oldCopy() / "release.json"));
}

// A run stopped while the old copy goes (a kill, or a session ending on a slow file system) leaves
// nothing that the next start cannot clear or that blocks the next swap.
TEST(FolderSwap, AnOldCopyWhoseRemovalWasCutShortGoesAtTheNextStart) {
  Installs installs;
  const fs::path old = installs.running().oldCopy();
  ReleaseKit::writeManifest(old, appId, "0.0.9", 0);
  ReleaseKit::writeFile(old / "tolva", "build 0");
  ReleaseKit::writeFile(old / "resources" / "strip.css", "css");
  // A type of its own, so the check below passes only for the stop thrown here and not for some
  // other exception.
  struct Stopped {};
  // The callback is told of each step by name. Throwing at "removing" breaks the removal off
  // there, as a kill would.
  EXPECT_THROW(installs.running().removeLeftoverOldCopy([](const char* step) {
    if (std::string(step) == "removing") throw Stopped{};
  }),
               Stopped);

  installs.running().removeLeftoverOldCopy();
  // The whole parent folder is listed, not just the old copy's place, so remains under another
  // name would be found as well. The archive and the work folder are made only after this.
  for (const auto& item : fs::directory_iterator(installs.folder.parent_path()))
    EXPECT_EQ(item.path(), installs.folder) << "left beside the install folder";
  const fs::path archive = installs.archive(appId, 2);
  auto downloaded = installs.downloaded(archive, ReleaseKit::sign(installs.keys, ReleaseKit::readFile(archive)));
  EXPECT_EQ(refusalOf(FolderSwap::finish(installs.releaseFor(archive), downloaded, installs.keys.publicPem, installs.running())),
            std::nullopt);
  EXPECT_EQ(installs.runningText(), "build B");
}

TEST(FolderSwap, UnpackKeepsEveryEntryInside) {
  using Entry = ReleaseKit::Entry;
  // An entry is its path, its text, whether it is a link and whether it is executable; the last
  // two are false when left out.
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    bool unpacks;
  };
  // One bad entry is enough to refuse the archive, whatever it would have written.
  const Case cases[] = {
      {"plain files and folders", {{"tolva/", ""}, {"tolva/tolva", "x", false, true}, {"tolva/release.json", "{}"}}, true},
      {"a path leaving the folder", {{"tolva/../../escaped", "x"}}, false},
      {"an absolute path", {{"/tmp/absolute-from-archive", "x"}}, false},
      {"a symbolic link", {{"tolva/link", "/etc/passwd", true}}, false},
      {"the same name twice", {{"tolva/a", "1"}, {"tolva/a", "2"}}, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ReleaseKit::tarEntries(c.entries, dir / "a.tar");
    const auto refused = refusalOf(FolderSwap::unpack(dir / "a.tar", dir / "out"));
    EXPECT_EQ(!refused, c.unpacks) << c.what;
    if (refused) EXPECT_EQ(*refused, Refused::archive) << c.what;
    // Unpacked into "out", the path "tolva/../../escaped" would climb two folders and land here,
    // beside "out".
    EXPECT_FALSE(fs::exists(dir / "escaped")) << c.what;
  }
  TempDir dir;
  ReleaseKit::writeFile(dir / "junk.tar", "this is not an archive");
  EXPECT_EQ(refusalOf(FolderSwap::unpack(dir / "junk.tar", dir / "out")), Refused::archive);
  ReleaseKit::tarEntries({{"tolva/", ""}, {"tolva/tolva", "x", false, true}}, dir / "b.tar");
  EXPECT_EQ(refusalOf(FolderSwap::unpack(dir / "b.tar", dir / "out2")), std::nullopt);
  // The executable bit has to survive unpacking, or the installed program could not be started.
  EXPECT_TRUE((fs::status(dir / "out2" / "tolva" / "tolva").permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_FALSE(FolderSwap::candidateIn(dir / "out2"));  // no manifest: no install folder
  // Published releases are xz-compressed tar archives.
  ReleaseKit::tarEntries({{"tolva/", ""}, {"tolva/release.json", R"({"id":"app.tolva.browser"})"}}, dir / "c.tar.xz");
  EXPECT_EQ(refusalOf(FolderSwap::unpack(dir / "c.tar.xz", dir / "out3")), std::nullopt);
  // With a manifest inside, the unpacked folder is accepted as an install folder; the same layout
  // without one was turned down above.
  EXPECT_EQ(FolderSwap::candidateIn(dir / "out3"), dir / "out3" / "tolva");
}

TEST(FolderSwap, OnlyAFolderOfItsOwnMayBeReplaced) {
  TempDir dir;
  // A folder that does not exist is classed with build folders, which an update may not replace.
  EXPECT_EQ(InstalledCopy::at(dir / "nothing").kind, InstalledCopy::Kind::buildFolder);
  EXPECT_EQ(refusalOf(FolderSwap::mayInstall(InstalledCopy::at(dir / "nothing"))), Refused::notOwnFolder);
  const fs::path packaged = dir / "usr" / "lib" / "tolva";
  // The "updates" entry decides here: the folder could be written, yet it counts as the system's
  // and is refused as read-only.
  ReleaseKit::writeFile(packaged / "release.json", R"({"id":"app.tolva.browser","version":"0.1.0","build":1,"updates":"system"})");
  EXPECT_EQ(InstalledCopy::at(packaged).kind, InstalledCopy::Kind::system);
  EXPECT_EQ(refusalOf(FolderSwap::mayInstall(InstalledCopy::at(packaged))), Refused::readOnly);
  ReleaseKit::writeManifest(dir / "own", appId, "0.1.0", 1);
  EXPECT_EQ(InstalledCopy::at(dir / "own").kind, InstalledCopy::Kind::ownFolder);
  EXPECT_EQ(InstalledCopy::at(dir / "own").version(), "0.1.0");
  // A release that updates itself, in a folder whose parent cannot be written: the swap could not rename it.
  ReleaseKit::writeManifest(dir / "locked" / "tolva", appId, "0.1.0", 1);
  {
    // The lock is on the parent, since a swap renames entries there. It ends with this block,
    // before the temporary folder is removed, and the test stops if it could not be set.
    tolva::test::Immutable locked(dir / "locked");
    ASSERT_TRUE(locked.held());
    const auto copy = InstalledCopy::at(dir / "locked" / "tolva");
    EXPECT_EQ(copy.kind, InstalledCopy::Kind::unwritable);
    // The folder reported is the one that blocks the swap, the parent, and not the install folder
    // inside it.
    EXPECT_EQ(copy.unwritableFolder, dir / "locked");
    EXPECT_EQ(refusalOf(FolderSwap::mayInstall(copy)), Refused::readOnly);
  }
}

}  // namespace
