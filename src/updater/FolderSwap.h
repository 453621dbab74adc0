#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/Result.h"
#include "updater/InstalledCopy.h"
#include "updater/Release.h"

namespace tolva {

// Putting a downloaded release in place: its hash and signature proved, the archive unpacked into a
// work folder beside the install folder (same file system, so every move is a rename), the candidate
// vetted against the running copy, then the swap: one rename that exchanges the two folders, so the install
// folder holds a whole copy whenever the process is stopped, and the old copy set beside it until the run
// ends. Where the file system cannot exchange (FUSE, some network file systems), two renames of folders
// would leave a moment with nothing that starts; there the release goes beside the folder as a copy of its
// own and the folder's program becomes a link to it in one rename over the program.
struct FolderSwap {
  enum class Refused {
    notOwnFolder,  // the running copy is not an install of its own
    readOnly,      // its folder cannot be written
    download,      // the archive or its signature could not be fetched
    hash,          // the feed names no SHA-256, or the archive's differs
    signature,     // the archive is not signed by the release key
    archive,       // it does not unpack, breaks an entry rule, or holds no install folder
    manifest,      // the candidate's release.json is missing or unreadable
    wrongApp,      // another application
    notNewer,      // its build is not greater than the running one
    move,          // an old copy is in the way, or the candidate could not be moved in
    files,         // the file system refused something else
  };
  // A rename as the swap makes it; tests hand in one that fails at a chosen step.
  using Rename = std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)>;
  static bool systemRename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Exchanges two folders in one step; 0, or the errno of the refusal.
  using Exchange = std::function<int(const std::filesystem::path& a, const std::filesystem::path& b)>;
  static int systemExchange(const std::filesystem::path& a, const std::filesystem::path& b);
  // Told each step as it is passed ("unpacked", "swapped", "placed"; "moved", "linked" without the exchange): a test run may stop the process
  // there, as a crash would.
  using Reached = std::function<void(const char* step)>;
  // How the swap touches the disk; tests hand in moves that fail at a chosen step.
  struct Moves {
    Rename rename = systemRename;
    Exchange exchange = systemExchange;
    Reached reached;
  };

  // The archive and its detached signature, in the work folder.
  struct Downloaded {
    std::filesystem::path work;
    std::filesystem::path archive;
    std::string signature;
  };

  static constexpr const char* archiveName = "Tolva.tar";
  static constexpr const char* unpackedName = "unpacked";
  // Beside the install folder: "<parent>/.<name>-update-<build>".
  static std::filesystem::path workFolder(const InstalledCopy& running, std::int64_t build);
  // Work folders a stopped run left beside the install folder; one an install holds (locked) stays.
  static void removeStaleWorkFolders(const InstalledCopy& running);
  // Holds a work folder for the install under way: an open descriptor with an exclusive lock, -1 when
  // another process holds it.
  static int lockWorkFolder(const std::filesystem::path& work);
  // Whether the running copy may be replaced at all (checked before anything is downloaded).
  static Result<void, Refused> mayInstall(const InstalledCopy& running);

  // Everything after the download; removes the work folder whatever the outcome.
  static Result<void, Refused> finish(const Release& release, const Downloaded& downloaded, const std::string& publicKey,
                                      const InstalledCopy& running);
  static Result<void, Refused> finish(const Release& release, const Downloaded& downloaded, const std::string& publicKey,
                                      const InstalledCopy& running, const Moves& moves);

  // Unpacks with libarchive: only plain files and folders, relative paths that stay inside, no links or
  // devices, permissions limited to rwxr-xr-x.
  static Result<void, Refused> unpack(const std::filesystem::path& archive, const std::filesystem::path& into);
  // The first top-level folder holding a release manifest.
  static std::optional<std::filesystem::path> candidateIn(const std::filesystem::path& unpacked);
  static Result<void, Refused> vet(const std::filesystem::path& candidate, const InstalledCopy& running);
  static Result<void, Refused> replace(const InstalledCopy& running, const std::filesystem::path& candidate);
  static Result<void, Refused> replace(const InstalledCopy& running, const std::filesystem::path& candidate,
                                       const Moves& moves);
  // The swap by the program's link; told "moved", "linked" and "swapped".
  static Result<void, Refused> relink(const InstalledCopy& running, const std::filesystem::path& candidate,
                                      const Moves& moves);
};

}  // namespace tolva
