#include "pages/ProcessEnding.h"

#include <algorithm>

namespace tolva {

bool ProcessEnding::endsWith(const Holder& going, const std::vector<Holder>& others) {
  if (going.gone) return false;
  // The process it told is the truth: it ends when no other page that lives in it is left.
  if (going.process)
    return std::none_of(others.begin(), others.end(), [&](const Holder& other) {
      return other.process == going.process && !other.gone;
    });
  // Not told yet: a page never sent anywhere has no process, and one of its kin may be in the same.
  return going.started && std::none_of(others.begin(), others.end(), [&](const Holder& other) {
           return other.kin == going.kin;
         });
}

}  // namespace tolva
