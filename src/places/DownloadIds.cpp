/*
 * Numbers records on demand: idOf() looks up path and date, else uses up a number promised for
 * that path, else takes the next new one; find() numbers the records it passes on the way.
 */
#include "places/DownloadIds.h"

namespace tolva {

int DownloadIds::idOf(const DownloadRecord& record) {
  const Key key{record.path, record.date};
  if (auto known = ids_.find(key); known != ids_.end()) return known->second;
  int id;
  if (auto promised = promised_.find(record.path); promised != promised_.end()) {
    id = promised->second;
    promised_.erase(promised);
  } else {
    id = next_++;
  }
  ids_.emplace(key, id);
  return id;
}

std::optional<DownloadRecord> DownloadIds::find(int id, const std::vector<DownloadRecord>& kept) {
  for (const auto& record : kept)
    if (idOf(record) == id) return record;
  return std::nullopt;
}

}  // namespace tolva
