#pragma once
#include <filesystem>
#include <vector>

#include <sigc++/signal.h>

#include "places/DownloadRecord.h"

namespace tolva {

// The downloads list: finished downloads, newest first, at most 50, kept in "downloads.json".
class DownloadList {
 public:
  static constexpr size_t limit = 50;

  // Reads the file; a file that does not decode is set aside and the list starts empty.
  explicit DownloadList(std::filesystem::path file);

  const std::vector<DownloadRecord>& kept() const { return kept_; }
  void add(const DownloadRecord& keep);
  void remove(const DownloadRecord& keep);
  void clear();
  void save();
  // Waits for pending writes (quit).
  void flush();

  sigc::signal<void()> changed;

 private:
  void dropPath(const std::string& path);
  std::filesystem::path file_;
  std::vector<DownloadRecord> kept_;
};

}  // namespace tolva
