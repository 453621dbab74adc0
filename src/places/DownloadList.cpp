/*
 * Keeps the finished downloads in memory, newest first, and mirrors them to a JSON file. add(),
 * remove() and clear() edit kept_, emit changed, then queue a whole new file through save(), so
 * listeners already see the new list. The constructor reads the file once and emits nothing.
 */
#include "places/DownloadList.h"

#include <algorithm>

#include "core/AtomicFile.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"

namespace tolva {

DownloadList::DownloadList(std::filesystem::path file) : file_(std::move(file)) {
  auto loaded = AtomicFile::loadJson(file_);
  if (!loaded) return;
  std::vector<DownloadRecord> records;
  bool whole = loaded->is_array();
  if (whole) {
    for (const auto& item : *loaded) {
      auto keep = DownloadRecord::fromJson(item);
      if (!keep) {
        // One bad record rejects the whole file; the good ones read before it are dropped too.
        whole = false;
        break;
      }
      records.push_back(std::move(*keep));
    }
  }
  if (!whole) {
    // Parsed but not a list of records: set it aside rather than overwrite it on the next save.
    Storage::quarantine(file_);
    return;
  }
  kept_ = std::move(records);
}

void DownloadList::dropPath(const std::string& path) {
  kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [&](const DownloadRecord& k) { return k.path == path; }),
              kept_.end());
}

void DownloadList::add(const DownloadRecord& keep) {
  // Dropped first, so a path that is saved to again appears once, at the front.
  dropPath(keep.path);
  kept_.insert(kept_.begin(), keep);
  if (kept_.size() > limit) kept_.resize(limit);
  changed.emit();
  save();
}

void DownloadList::remove(const DownloadRecord& keep) {
  dropPath(keep.path);
  changed.emit();
  save();
}

void DownloadList::clear() {
  kept_.clear();
  changed.emit();
  save();
}

void DownloadList::save() {
  auto copy = kept_;
  WriteQueue::shared().write(file_, [copy = std::move(copy)] {
    auto array = nlohmann::ordered_json::array();
    for (const auto& k : copy) array.push_back(k.json());
    return array.dump();
  }, Store::downloads);
}

void DownloadList::flush() { WriteQueue::shared().flush(); }

}  // namespace tolva
