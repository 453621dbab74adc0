#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tolva {

// A Tolva install folder: the executable with everything it ships beside it, and "release.json" naming
// the application, its version and build. Only a folder of its own that the person can write updates
// itself; a copy the distribution installed, or one run from its build folder, never does.
struct InstalledCopy {
  struct Manifest {
    std::string id;
    std::string version;
    std::int64_t build = 0;
    bool updatesItself = true;  // false when a package manager looks after it
  };
  enum class Kind {
    ownFolder,     // updates itself
    system,        // put there by the system's package manager
    buildFolder,   // no release manifest: a build being worked on
    unwritable,    // would update itself, but its folder or the one holding it cannot be written
  };

  static constexpr const char* manifestName = "release.json";
  static constexpr const char* oldSuffix = ".old";
  static constexpr const char* programName = "tolva";

  std::filesystem::path folder;  // what the person starts: "<folder>/tolva", named in the desktop file
  // The whole copy that runs: the folder itself, or once a file system without the folder exchange has
  // been updated, the copy beside it that the folder's program links to, ".<name>.v<build>".
  std::filesystem::path copy;
  std::optional<Manifest> manifest;
  Kind kind = Kind::buildFolder;
  std::filesystem::path unwritableFolder;  // for `unwritable`: the folder in the way

  // The folder as it is now on disk.
  static InstalledCopy at(const std::filesystem::path& folder);
  // The copy this process runs from.
  static InstalledCopy running();
  // A folder's manifest; nothing when it is missing, unreadable or not an object with a text "id".
  static std::optional<Manifest> readManifest(const std::filesystem::path& folder);

  std::string version() const;       // the manifest's, else the version this program was built as
  std::int64_t build() const;        // the manifest's, else 0: every release counts as newer
  bool linked() const { return copy != folder; }
  // Beside the folder, ".<name>.v<build>": where an update without the exchange puts a release.
  std::filesystem::path versionFolder(std::int64_t build) const;
  // In the folder, ".tolva.next": the link made before it is renamed over the program.
  std::filesystem::path nextLink() const;
  // The folder whose program would link to a copy of this name ("" when the name is not one).
  static std::string installNameOf(const std::string& versionName);
  std::filesystem::path oldCopy() const;  // beside the folder, "<name>.old"
  // Where the old copy is moved while it is removed: beside the folder, ".<name>.old-removing".
  std::filesystem::path goingCopy() const;
  // Removes an old copy left by an earlier swap, only when it is a copy of this same application, with the
  // copies beside the folder its program no longer links to and a link an update did not put in place. A test
  // run is told "removing" while the removal is under way, and may stop the process there.
  void removeLeftoverOldCopy(const std::function<void(const char* step)>& reached = {}) const;
};

}  // namespace tolva
