#pragma once
#include <filesystem>
#include <vector>

#include <sigc++/signal.h>

#include "places/Keep.h"

namespace tolva {

// The downloads list: finished downloads, newest first, at most 50, kept in "downloads.json".
class Loot {
 public:
  static constexpr size_t limit = 50;

  // Reads the file; a file that does not decode is set aside and the list starts empty.
  explicit Loot(std::filesystem::path file);

  const std::vector<Keep>& kept() const { return kept_; }
  void add(const Keep& keep);
  void remove(const Keep& keep);
  void clear();
  void save();
  // Waits for pending writes (quit).
  void flush();

  sigc::signal<void()> changed;

 private:
  void dropPath(const std::string& path);
  std::filesystem::path file_;
  std::vector<Keep> kept_;
};

}  // namespace tolva
