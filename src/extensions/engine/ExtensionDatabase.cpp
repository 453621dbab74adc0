/*
 * Keeps an extension's stored items, alarms and granted permissions in three SQLite tables behind
 * one connection. Each public read or write goes through ready() first, so the file is opened at
 * the first real use, and a failed opening is remembered instead of tried again. Reads return
 * nullopt on failure, which keeps an error apart from an empty result, and writes return false;
 * both leave the reason in error_. Changes that take several statements run in one transaction and
 * are rolled back as a whole.
 */
#include "extensions/engine/ExtensionDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace tolva {
namespace {

// A prepared statement that finalizes itself.
class Statement {
 public:
  // A failed prepare leaves stmt_ null, so callers test the statement before they bind or step.
  // Finalizing a null statement does nothing.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  // The length is passed along, so text with a zero byte inside is stored whole. SQLITE_TRANSIENT
  // makes SQLite copy the text, so the string may go away before the step.
  void bind(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }
  void bindNull(int index) { sqlite3_bind_null(stmt_, index); }
  int step() { return sqlite3_step(stmt_); }
  // For statements that return no rows: anything but SQLITE_DONE is a failure. The reset lets the
  // same statement be bound again in a loop, and clearing the bindings keeps values of one round
  // out of the next.
  bool run() {
    const bool done = step() == SQLITE_DONE;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return done;
  }
  // A NULL column reads as an empty string. The text is fetched before its byte count, so the
  // count belongs to the UTF-8 form.
  std::string text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return bytes ? std::string(bytes, sqlite3_column_bytes(stmt_, column)) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

ExtensionDatabase::ExtensionDatabase(std::filesystem::path file) : file_(std::move(file)) {}

ExtensionDatabase::~ExtensionDatabase() { close(); }

// Clearing db_ makes a second call harmless, as when ready() has closed the file and the
// destructor runs later. It also makes ready() return false from then on.
void ExtensionDatabase::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Adds SQLite's last message when a connection is open, so it must run before another SQLite call
// replaces that message. It returns false so that callers can return it directly.
bool ExtensionDatabase::fail(const std::string& what) {
  error_ = what + (db_ ? std::string(": ") + sqlite3_errmsg(db_) : std::string());
  return false;
}

bool ExtensionDatabase::exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK || fail("The extension's storage failed");
}

bool ExtensionDatabase::ready() {
  // Only the first call does the work; later ones repeat its outcome. After a failure error_ keeps
  // the reason found then, because the other methods stop here without changing it.
  if (tried_) return db_ != nullptr;
  tried_ = true;
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (ec) {
    error_ = "The extension's storage folder could not be made: " + ec.message();
    return false;
  }
  // Only the user's own account may enter the folder, and the file gets the matching mode below
  // once its tables exist.
  chmod(file_.parent_path().c_str(), 0700);
  // SQLITE_OPEN_NOFOLLOW refuses a path that goes through a symbolic link. The message is read
  // before close(), since it belongs to the connection.
  if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK) {
    fail("The extension's storage could not be opened");
    close();
    return false;
  }
  // Waits up to 2000 milliseconds for a lock held by another connection before a statement fails
  // as busy.
  sqlite3_busy_timeout(db_, 2000);
  // Reading the schema is the first touch of the file: a file that is not a database fails here, and it
  // is left as it was.
  const bool made = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") &&
                    exec("CREATE TABLE IF NOT EXISTS items (area TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, "
                         "PRIMARY KEY (area, key))") &&
                    exec("CREATE TABLE IF NOT EXISTS alarms (name TEXT PRIMARY KEY NOT NULL, scheduled REAL NOT NULL, "
                         "period REAL)") &&
                    exec("CREATE TABLE IF NOT EXISTS grants (kind TEXT NOT NULL, name TEXT NOT NULL, expiry REAL, "
                         "PRIMARY KEY (kind, name))");
  if (!made) {
    // Replaces the general text that exec() has just set with one that names the file.
    error_ = "The extension's storage could not be read (" + file_.filename().string() + "): " + sqlite3_errmsg(db_);
    close();
    return false;
  }
  chmod(file_.c_str(), 0600);
  return true;
}

std::optional<std::map<std::string, std::string>> ExtensionDatabase::items(const std::string& area) {
  if (!ready()) return std::nullopt;
  Statement select(db_, "SELECT key, value FROM items WHERE area = ?1");
  if (!select) {
    fail("The extension's storage could not be read");
    return std::nullopt;
  }
  select.bind(1, area);
  std::map<std::string, std::string> out;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) out[select.text(0)] = select.text(1);
  // The loop ends on errors as well as at the last row. Only SQLITE_DONE means that the map is
  // complete, so a partial result is never returned.
  if (rc != SQLITE_DONE) {
    fail("The extension's storage could not be read");
    return std::nullopt;
  }
  return out;
}

std::optional<std::map<std::string, std::string>> ExtensionDatabase::values(const std::string& area,
                                                                           const std::vector<std::string>& keys) {
  if (!ready()) return std::nullopt;
  // One statement serves all keys. A key that is not stored is left out of the result and is not
  // an error.
  Statement select(db_, "SELECT value FROM items WHERE area = ?1 AND key = ?2");
  if (!select) {
    fail("The extension's storage could not be read");
    return std::nullopt;
  }
  std::map<std::string, std::string> out;
  for (const auto& key : keys) {
    select.bind(1, area);
    select.bind(2, key);
    const int rc = select.step();
    if (rc == SQLITE_ROW) out[key] = select.text(0);
    // Without the reset, the next round could not bind its key. It runs before the result is
    // judged, so it is done for rows, misses and errors alike.
    sqlite3_reset(select.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      fail("The extension's storage could not be read");
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::map<std::string, size_t>> ExtensionDatabase::sizes(const std::string& area) {
  if (!ready()) return std::nullopt;
  // The cast makes length() count bytes instead of characters: the JSON text "é" with its quotes
  // is 3 characters but 4 bytes.
  Statement select(db_, "SELECT key, length(CAST(value AS BLOB)) FROM items WHERE area = ?1");
  if (!select) {
    fail("The extension's storage could not be read");
    return std::nullopt;
  }
  select.bind(1, area);
  std::map<std::string, size_t> out;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) out[select.text(0)] = static_cast<size_t>(sqlite3_column_int64(select.get(), 1));
  if (rc != SQLITE_DONE) {
    fail("The extension's storage could not be read");
    return std::nullopt;
  }
  return out;
}

// The steps run in a fixed order: clear, remove, put. A key in both remove and put therefore ends
// up stored with its new value.
bool ExtensionDatabase::write(const std::string& area, const std::map<std::string, std::string>& put,
                              const std::vector<std::string>& remove, bool clearFirst) {
  if (!ready()) return false;
  // IMMEDIATE takes the write lock at the start, so a competing writer is met here, before
  // anything has changed.
  if (!exec("BEGIN IMMEDIATE")) return false;
  // The message is saved before the ROLLBACK, which would otherwise replace it with its own
  // result.
  auto rollback = [&](const char* what) {
    fail(what);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };
  if (clearFirst) {
    Statement clear(db_, "DELETE FROM items WHERE area = ?1");
    if (!clear) return rollback("The extension's storage could not be written");
    clear.bind(1, area);
    if (!clear.run()) return rollback("The extension's storage could not be written");
  }
  if (!remove.empty()) {
    Statement drop(db_, "DELETE FROM items WHERE area = ?1 AND key = ?2");
    if (!drop) return rollback("The extension's storage could not be written");
    for (const auto& key : remove) {
      drop.bind(1, area);
      drop.bind(2, key);
      if (!drop.run()) return rollback("The extension's storage could not be written");
    }
  }
  if (!put.empty()) {
    Statement upsert(db_, "INSERT OR REPLACE INTO items (area, key, value) VALUES (?1, ?2, ?3)");
    if (!upsert) return rollback("The extension's storage could not be written");
    for (const auto& [key, value] : put) {
      upsert.bind(1, area);
      upsert.bind(2, key);
      upsert.bind(3, value);
      if (!upsert.run()) return rollback("The extension's storage could not be written");
    }
  }
  // Called directly and not through exec(), so that a failed commit also goes through the rollback
  // and leaves no transaction open for the next call.
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    return rollback("The extension's storage could not be written");
  return true;
}

std::optional<std::vector<ExtensionDatabase::Alarm>> ExtensionDatabase::alarms() {
  if (!ready()) return std::nullopt;
  Statement select(db_, "SELECT name, scheduled, period FROM alarms ORDER BY name");
  if (!select) {
    fail("The extension's alarms could not be read");
    return std::nullopt;
  }
  std::vector<Alarm> out;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    Alarm alarm;
    alarm.name = select.text(0);
    alarm.scheduledTime = sqlite3_column_double(select.get(), 1);
    // SQLite reads NULL as 0.0, so the type is checked first to tell an alarm without a period
    // from one with a period of 0.
    if (sqlite3_column_type(select.get(), 2) != SQLITE_NULL) alarm.periodInMinutes = sqlite3_column_double(select.get(), 2);
    out.push_back(std::move(alarm));
  }
  if (rc != SQLITE_DONE) {
    fail("The extension's alarms could not be read");
    return std::nullopt;
  }
  return out;
}

// The name is the primary key, so an alarm with a stored name replaces the old one, including its
// period.
bool ExtensionDatabase::putAlarm(const Alarm& alarm) {
  if (!ready()) return false;
  Statement upsert(db_, "INSERT OR REPLACE INTO alarms (name, scheduled, period) VALUES (?1, ?2, ?3)");
  if (!upsert) return fail("The extension's alarms could not be written");
  upsert.bind(1, alarm.name);
  upsert.bind(2, alarm.scheduledTime);
  if (alarm.periodInMinutes)
    upsert.bind(3, *alarm.periodInMinutes);
  else
    upsert.bindNull(3);
  return upsert.run() || fail("The extension's alarms could not be written");
}

// Removing a name that is not stored also succeeds, as a DELETE that matches no row still ends
// with SQLITE_DONE.
bool ExtensionDatabase::removeAlarm(const std::string& name) {
  if (!ready()) return false;
  Statement drop(db_, "DELETE FROM alarms WHERE name = ?1");
  if (!drop) return fail("The extension's alarms could not be written");
  drop.bind(1, name);
  return drop.run() || fail("The extension's alarms could not be written");
}

bool ExtensionDatabase::clearAlarms() { return ready() && exec("DELETE FROM alarms"); }

std::optional<std::vector<ExtensionDatabase::Grant>> ExtensionDatabase::grants() {
  if (!ready()) return std::nullopt;
  Statement select(db_, "SELECT kind, name, expiry FROM grants ORDER BY kind, name");
  if (!select) {
    fail("The extension's permissions could not be read");
    return std::nullopt;
  }
  std::vector<Grant> out;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    Grant grant{select.text(0), select.text(1), std::nullopt};
    // As with the alarms' period, a NULL expiry stays unset and does not turn into the time 0.
    if (sqlite3_column_type(select.get(), 2) != SQLITE_NULL) grant.expiry = sqlite3_column_double(select.get(), 2);
    out.push_back(std::move(grant));
  }
  if (rc != SQLITE_DONE) {
    fail("The extension's permissions could not be read");
    return std::nullopt;
  }
  return out;
}

// The delete and the inserts share one transaction, so a failure keeps the old grants. An empty
// list removes them all, and of two grants with the same kind and name the later one stays.
bool ExtensionDatabase::setGrants(const std::vector<Grant>& grants) {
  if (!ready() || !exec("BEGIN IMMEDIATE")) return false;
  auto rollback = [&] {
    fail("The extension's permissions could not be written");
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };
  if (sqlite3_exec(db_, "DELETE FROM grants", nullptr, nullptr, nullptr) != SQLITE_OK) return rollback();
  Statement insert(db_, "INSERT OR REPLACE INTO grants (kind, name, expiry) VALUES (?1, ?2, ?3)");
  if (!insert) return rollback();
  for (const auto& grant : grants) {
    insert.bind(1, grant.kind);
    insert.bind(2, grant.name);
    if (grant.expiry)
      insert.bind(3, *grant.expiry);
    else
      insert.bindNull(3);
    if (!insert.run()) return rollback();
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return rollback();
  return true;
}

}  // namespace tolva
