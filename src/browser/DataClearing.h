#pragma once
#include <functional>

namespace tolva {

class Browser;

// The History menu's clearing commands: forget every visit; remove all website data, or only the caches,
// of every space.
class DataClearing {
 public:
  explicit DataClearing(Browser& browser);
  DataClearing(const DataClearing&) = delete;
  DataClearing& operator=(const DataClearing&) = delete;

  void clearHistory();
  void signOutEverywhere();
  void clearCache();
  std::function<void(bool everything)> eraseWebsiteData;  // unset: nothing to remove

 private:
  Browser& browser_;
};

}  // namespace tolva
