/*
 * A window opened without automatic permission spends the gesture that armed the gate.
 */
#include "pages/PopupGate.h"

#include <utility>

namespace tolva {

bool PopupGate::mayOpen(bool automatic) {
  if (automatic) return true;
  return std::exchange(armed_, false);
}

}  // namespace tolva
