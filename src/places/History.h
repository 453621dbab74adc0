#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>
#include <sigc++/signal.h>

#include "core/Timer.h"
#include "places/Suggestion.h"

namespace tolva {

class Clock;

// Every http and https page the user finished loading, one entry per address key, with a visit count, the
// last visit and the title. Kept in "history.json" (at most `cap` entries, the heaviest), written 1.5 s after
// a change. Main thread only; the file is encoded and written by the shared WriteQueue.
class History {
 public:
  // The stored record. `last` is seconds since 1970 here; the file holds seconds since 2001-01-01.
  struct Visit {
    std::string url;
    std::string key;
    std::string title;
    std::int64_t count = 0;
    double last = 0;
    bool operator==(const Visit&) const = default;
  };
  // One entry as panels, menus and other areas read it.
  struct Trace {
    std::string key;
    std::string title;
    std::string url;
    double last = 0;  // seconds since 1970
    std::int64_t count = 0;
    const std::string& id() const { return key; }
    bool operator==(const Trace&) const = default;
  };

  static constexpr std::size_t cap = 2000;
  static constexpr double saveDelay = 1.5;
  static constexpr std::size_t recentLimit = 8;

  // The store of the support folder's "history.json" on the main-loop clock.
  History();
  History(std::filesystem::path file, Clock& clock);
  // Writes a waiting save: the visits of the last moments before quitting are kept.
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Reads the file once, at creation. A file that does not decode is moved aside and the store starts empty.
  void load();

  // Titles are kept to PlaceText's bounds; an address beyond them is not kept (a page's or an import's alike).
  void record(const std::string& url, const std::string& title);
  void retitle(const std::string& url, const std::string& title);
  // One place imported from another browser: adds counts, keeps the later date, fills an empty title.
  // Does not save: the importer calls save() after the last place.
  void absorb(const std::string& url, const std::string& title, std::int64_t count, double last);
  // Clearing and forgetting are written at once: a forgotten page must not linger on disk.
  void clear();
  void forget(const std::string& key);

  // Listed entries (titled, or keyed below a site root) containing the query, newest first.
  std::vector<Trace> traces(std::string_view query) const;
  // At most 8 newest listed entries; cached until the next change.
  const std::vector<Trace>& recent();
  // The ranked history and popular-site offers for typed text, best first, at most `limit`. A typed port
  // ("127.0.0.1:8765/ga") is matched against where the entry was visited, not against its key.
  std::vector<Suggestion> suggestions(std::string_view text, std::size_t limit) const;

  // Asks for the write 1.5 s from now unless one is already waiting.
  void save();
  // Writes a waiting save now, on this thread (quit).
  void flush();
  bool saving() const { return saveTimer_.pending(); }

  const std::unordered_map<std::string, Visit>& visits() const { return visits_; }
  const std::filesystem::path& file() const { return file_; }

  // Sent after every change of the entries.
  sigc::signal<void()> changed;

  // The entry key of an address: short title lower-cased, plus "?" and the query as it stands.
  static std::string visitKey(std::string_view url);
  // Typed text as a query: trimmed of spaces and tabs, lower-cased, one "https://", "http://", "www." dropped.
  static std::string normalize(std::string_view text);
  // 6 when the host starts with the query, 3 when its part after the first "." does, 2 when it contains a
  // query of two or more characters; nullopt otherwise.
  static std::optional<double> knownScore(std::string_view host, std::string_view query);
  // Merges records with the same key: the later one stays, the counts add up.
  static std::unordered_map<std::string, Visit> keyed(const std::vector<std::pair<std::string, Visit>>& pairs);
  // count × exp(−days/30); a visit dated in the future weighs its count.
  static double weight(const Visit& visit, double now);
  // The kept entries of the file, heaviest first, at most `cap`.
  static std::vector<Visit> heaviest(const std::unordered_map<std::string, Visit>& visits, double now);
  static std::string encode(const std::vector<Visit>& visits);
  // nullopt when the document is not an array of complete entries.
  static std::optional<std::vector<Visit>> decode(const nlohmann::json& document);

 private:
  void touched();
  void writeAtOnce();

  std::filesystem::path file_;
  Clock& clock_;
  std::unordered_map<std::string, Visit> visits_;
  std::optional<std::vector<Trace>> recentCache_;
  Timer saveTimer_;
};

}  // namespace tolva
