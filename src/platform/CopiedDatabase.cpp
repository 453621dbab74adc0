#include "platform/CopiedDatabase.h"

#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace tolva {

namespace fs = std::filesystem;

fs::path CopiedDatabase::parent() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && g_path_is_absolute(runtime)) return runtime;
  return fs::path(g_get_user_cache_dir()) / "tolva";
}

CopiedDatabase::CopiedDatabase(const fs::path& original) {
  std::error_code ec;
  const fs::path base = parent();
  fs::create_directories(base, ec);
  std::string pattern = (base / "tolva-import-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {  // mkdtemp makes the folder 0700
    error_ = std::string("no private folder: ") + std::strerror(errno);
    return;
  }
  folder_ = name.data();
  const fs::path copyPath = folder_ / "copy.db";
  if (!copy(original, copyPath, true)) return;
  for (const char* suffix : {"-wal", "-journal"}) {
    fs::path side = original;
    side += suffix;
    fs::path sideCopy = copyPath;
    sideCopy += suffix;
    if (!copy(side, sideCopy, false)) return;
  }
  fs::path journal = copyPath;
  journal += "-journal";
  if (namesAnotherFile(journal)) {
    error_ = "the journal names another file";
    return;
  }
  // Read-write, so that SQLite can roll back a transaction the other browser left open in the copied
  // journal; read-only it refuses the whole file. Only the private copy can change.
  if (sqlite3_open_v2(copyPath.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error_ = db_ ? sqlite3_errmsg(db_) : "cannot open";
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

CopiedDatabase::~CopiedDatabase() {
  if (db_) sqlite3_close(db_);
  if (!folder_.empty()) {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
}

bool CopiedDatabase::namesAnotherFile(const fs::path& journal) {
  // A rollback journal of a transaction over several databases ends with the name of a "super-journal"
  // and this magic; rolling it back makes SQLite open that file and delete it. The name comes from the
  // other browser's folder, so such a journal is not used at all.
  static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  int in = open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  struct stat info {};
  unsigned char tail[8] = {};
  const bool named = fstat(in, &info) == 0 && info.st_size >= 8 &&
                     pread(in, tail, sizeof tail, info.st_size - 8) == 8 && std::memcmp(tail, magic, 8) == 0;
  close(in);
  return named;
}

bool CopiedDatabase::copy(const fs::path& from, const fs::path& to, bool required) {
  // O_NONBLOCK: a FIFO in the database's place must not hold the import; it is refused below.
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) {
    if (!required && errno == ENOENT) return true;
    error_ = from.filename().string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(in);
    error_ = from.filename().string() + ": not a file";
    return false;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    close(in);
    error_ = std::string("copy: ") + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  close(in);
  if (close(out) != 0) ok = false;
  if (!ok) error_ = "copy failed";
  return ok;
}

}  // namespace tolva
