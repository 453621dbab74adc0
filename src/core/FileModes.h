#pragma once
#include <filesystem>

namespace tolva {

// What the program creates is private to the person's account: its own files, and whatever WebKit's
// processes write into its stores, which they do with the umask they inherit. Downloads are the
// exception: they are the person's files and get the modes their umask gives, as other programs'
// downloads do.
struct FileModes {
  // Remembers the umask the program was started with and narrows the process's to 077. Once, at start,
  // before any other process is spawned.
  static void keepPrivate();
  // The umask the program was started with (the process's own when keepPrivate never ran).
  static unsigned personMask();
  // Creates the folder (and missing parents) for the person's files; a folder made here gets
  // 0777 less the person's umask.
  static bool ensurePersonFolder(const std::filesystem::path& folder);
  // Gives a regular file the mode a file the person made would have: 0666 less their umask. Links are
  // not followed.
  static void giveToPerson(const std::filesystem::path& file);
};

}  // namespace tolva
