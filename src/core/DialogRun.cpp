#include "core/DialogRun.h"

namespace tolva {

DialogRun::Show DialogRun::next(const std::string& address) {
  if (address != address_) {
    // Another page: its dialogs start afresh.
    address_ = address;
    shown_ = 0;
    stopped_ = false;
  }
  if (stopped_) return Show::suppressed;
  return ++shown_ >= 2 ? Show::offerStop : Show::plain;
}

void DialogRun::answered(bool stop) {
  if (stop) stopped_ = true;
}

}  // namespace tolva
