#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "places/DownloadRecord.h"

namespace tolva {

// Numbers for the downloads list's records as extensions see them. A record keeps its number for the
// whole run whatever is added or removed around it, and a number is never given to another record, so
// an id an extension kept can only ever name the file it was given for. A download started on an
// extension's request has its number before it finishes: the record it becomes takes that one.
class DownloadIds {
 public:
  // The record's number, given on first sight.
  int idOf(const DownloadRecord& record);
  // A number for a download that has not finished yet.
  int reserve() { return next_++; }
  // The finished download saved at `path` takes a reserved number (unless it already has one).
  void promise(const std::string& path, int id) { promised_.emplace(path, id); }
  // The record with that number among `kept`; none when it is not there (any more).
  std::optional<DownloadRecord> find(int id, const std::vector<DownloadRecord>& kept);

 private:
  using Key = std::pair<std::string, double>;  // a record is its path and its date
  std::map<Key, int> ids_;
  std::map<std::string, int> promised_;
  int next_ = 1;
};

}  // namespace tolva
