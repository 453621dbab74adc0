#pragma once
#include <filesystem>
#include <string>

typedef struct sqlite3 sqlite3;

namespace tolva {

// Another program's SQLite file, read through a private copy: that program may hold it locked or be
// writing to it. The file and its "-wal" and "-journal" companions are copied into a folder of our own
// (0700, under $XDG_RUNTIME_DIR, else the user's cache folder; never a shared one), each created
// exclusively with mode 0600, and the copy is opened read-write, so that SQLite rolls back what the other
// program had not committed; a journal that names a file elsewhere is refused. The original is never
// opened by SQLite. The folder goes when the object does, on every path out.
class CopiedDatabase {
 public:
  explicit CopiedDatabase(const std::filesystem::path& original);
  ~CopiedDatabase();
  CopiedDatabase(const CopiedDatabase&) = delete;
  CopiedDatabase& operator=(const CopiedDatabase&) = delete;

  // The open copy, or null when the file could not be copied or opened (error() says why).
  sqlite3* db() const { return db_; }
  const std::string& error() const { return error_; }
  // Where the private folder stands while the copy lives (tests check it is gone afterwards).
  const std::filesystem::path& folder() const { return folder_; }
  // The parent of every private folder: copies are made as "tolva-import-XXXXXX" inside it.
  static std::filesystem::path parent();

 private:
  bool copy(const std::filesystem::path& from, const std::filesystem::path& to, bool required);
  static bool namesAnotherFile(const std::filesystem::path& journal);
  std::filesystem::path folder_;
  sqlite3* db_ = nullptr;
  std::string error_;
};

}  // namespace tolva
