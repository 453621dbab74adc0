/*
 * Gathers failed writes in one record and tells the observers of `reported` about each new pair of
 * store and reason. Both report() and reportLater() go through record(), which decides whether the
 * pair is new; the signal then runs directly or from a callback on the main loop. The mutex guards
 * last_ and told_ and is released before the signal is emitted, so an observer may call last() or
 * forget() without a deadlock.
 */
#include "core/WriteFailures.h"

#include <glib.h>

#include "core/InterfaceLanguage.h"

namespace tolva {

WriteFailures& WriteFailures::shared() {
  static WriteFailures failures;
  return failures;
}

bool WriteFailures::record(const WriteFailure& failure) {
  {
    std::lock_guard lock(mutex_);
    last_ = failure;
    // The file is not part of the key: two history files failing with "Permission denied" are told
    // once, while another reason is told again. A repeat still replaces last_ above.
    if (!told_.insert({failure.store, failure.reason}).second) return false;
  }
  g_warning("%s: could not write %s: %s", name(failure.store), failure.file.c_str(), failure.reason.c_str());
  return true;
}

void WriteFailures::report(Store store, const std::filesystem::path& file, std::string reason) {
  WriteFailure failure{store, file, std::move(reason)};
  if (record(failure)) reported.emit(failure);
}

void WriteFailures::reportLater(Store store, const std::filesystem::path& file, std::string reason) {
  WriteFailure failure{store, file, std::move(reason)};
  if (!record(failure)) return;
  // The signal's observers are main-thread code (the window).
  struct Telling {
    WriteFailures* failures;
    WriteFailure failure;
  };
  // GLib lets any thread add an idle source. The source owns the Telling, and the destroy function
  // deletes it once the callback has asked to be removed.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* telling = static_cast<Telling*>(data);
        telling->failures->reported.emit(telling->failure);
        return G_SOURCE_REMOVE;
      },
      new Telling{this, std::move(failure)}, [](gpointer data) { delete static_cast<Telling*>(data); });
}

std::optional<WriteFailure> WriteFailures::last() const {
  std::lock_guard lock(mutex_);
  return last_;
}

// After this, a failure that was told before is logged and told again.
void WriteFailures::forget() {
  std::lock_guard lock(mutex_);
  last_.reset();
  told_.clear();
}

std::string WriteFailures::notice(const WriteFailure& failure) {
  switch (failure.store) {
    case Store::session:
      return tr("Tolva could not save your open tabs: %@", {failure.reason});
    case Store::spaces:
      return tr("Tolva could not save your spaces: %@", {failure.reason});
    case Store::history:
      return tr("Tolva could not save your history: %@", {failure.reason});
    case Store::downloads:
      return tr("Tolva could not save the list of downloads: %@", {failure.reason});
    case Store::settings:
      return tr("Tolva could not save your settings: %@", {failure.reason});
    case Store::bookmarks:
      return tr("Tolva could not save your bookmarks: %@", {failure.reason});
    // An empty sentence means there is nothing to show.
    case Store::icons:
    case Store::other:
      return {};
  }
  return {};
}

std::string WriteFailures::unencodable() { return tr("some of its text is not valid UTF-8"); }

const char* WriteFailures::name(Store store) {
  switch (store) {
    case Store::session: return "session";
    case Store::spaces: return "spaces";
    case Store::history: return "history";
    case Store::downloads: return "downloads";
    case Store::settings: return "settings";
    case Store::bookmarks: return "bookmarks";
    case Store::icons: return "icons";
    case Store::other: return "store";
  }
  return "store";
}

}  // namespace tolva
