#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <sigc++/signal.h>

namespace tolva {

// The stores whose writes can fail. `other` is a write nobody labelled: still logged, never told.
enum class Store { session, spaces, history, downloads, settings, bookmarks, icons, other };

struct WriteFailure {
  Store store = Store::other;
  std::filesystem::path file;
  std::string reason;  // the system's words, e.g. "Permission denied"

  bool operator==(const WriteFailure&) const = default;
};

// The one place a store's failed write goes, so none is dropped silently. Each store and reason is logged
// once (a read-only folder would otherwise log every save); the latest failure stays readable; and
// `reported` tells the program, on the main loop, so the window can say what the person would lose.
class WriteFailures {
 public:
  static WriteFailures& shared();

  // Main thread: `reported` runs before this returns.
  void report(Store store, const std::filesystem::path& file, std::string reason);
  // For writers off the main thread; this reporter must outlive the main loop's telling.
  void reportLater(Store store, const std::filesystem::path& file, std::string reason);

  std::optional<WriteFailure> last() const;
  // Forgets the latest failure and which ones were told (a test starting afresh).
  void forget();

  // Once per store and reason, main thread.
  sigc::signal<void(const WriteFailure&)> reported;

  // The sentence the window shows when a store that holds what the person made fails (the session,
  // spaces, history, downloads, settings and bookmarks); empty for the others (icons come back).
  static std::string notice(const WriteFailure& failure);
  static const char* name(Store store);
  // The reason given when a store's data could not be encoded (text that is not UTF-8).
  static std::string unencodable();

 private:
  // Keeps it as the latest; true, and logged, the first time this store fails for this reason.
  bool record(const WriteFailure& failure);

  mutable std::mutex mutex_;
  std::optional<WriteFailure> last_;
  std::set<std::pair<Store, std::string>> told_;
};

}  // namespace tolva
