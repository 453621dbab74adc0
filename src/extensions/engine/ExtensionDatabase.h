#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

typedef struct sqlite3 sqlite3;

namespace tolva {

// One extension's own SQLite file: its storage areas ("local", "sync") and its alarms. Every value goes
// in as a bound parameter; the SQL text never holds anything the extension gave. A file that cannot be
// opened or read is left as it is and every call answers error() instead.
class ExtensionDatabase {
 public:
  struct Alarm {
    std::string name;
    double scheduledTime = 0;  // milliseconds since 1970
    std::optional<double> periodInMinutes;
  };

  // A permission or host pattern the user granted at run time.
  struct Grant {
    std::string kind;  // "permission" or "origin"
    std::string name;
    std::optional<double> expiry;  // wall-clock seconds
  };

  explicit ExtensionDatabase(std::filesystem::path file);
  ~ExtensionDatabase();
  ExtensionDatabase(const ExtensionDatabase&) = delete;
  ExtensionDatabase& operator=(const ExtensionDatabase&) = delete;

  // Opens the file on first use (creating it and its folder). False with error() set when it cannot be
  // used.
  bool ready();
  const std::string& error() const { return error_; }
  const std::filesystem::path& file() const { return file_; }

  // Every item of an area: key → the value as JSON text.
  std::optional<std::map<std::string, std::string>> items(const std::string& area);
  // The items of those keys that are stored.
  std::optional<std::map<std::string, std::string>> values(const std::string& area, const std::vector<std::string>& keys);
  // Every key of an area with the length of its JSON text in bytes.
  std::optional<std::map<std::string, size_t>> sizes(const std::string& area);
  // Writes and removals of one area in one transaction; clearFirst empties the area before.
  bool write(const std::string& area, const std::map<std::string, std::string>& put, const std::vector<std::string>& remove,
             bool clearFirst = false);

  std::optional<std::vector<Alarm>> alarms();
  bool putAlarm(const Alarm& alarm);
  bool removeAlarm(const std::string& name);
  bool clearAlarms();

  std::optional<std::vector<Grant>> grants();
  // Replaces every stored grant.
  bool setGrants(const std::vector<Grant>& grants);

 private:
  bool exec(const char* sql);
  bool fail(const std::string& what);
  void close();

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  bool tried_ = false;
  std::string error_;
};

}  // namespace tolva
