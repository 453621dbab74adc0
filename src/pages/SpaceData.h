#pragma once
#include <string>

namespace tolva {

// What the browser asks of the website data of spaces; SpaceStores does it, tests record it.
class SpaceData {
 public:
  virtual ~SpaceData() = default;
  // Removes a deleted space's data once nothing holds it any more.
  virtual void eraseData(const std::string& spaceID) = 0;
  // Finishes the removals an earlier run left pending.
  virtual void resumeErasing() = 0;
};

}  // namespace tolva
