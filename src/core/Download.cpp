/*
 * Moves a download out of running once; a later fail or finish returns false and changes nothing.
 */
#include "core/Download.h"

namespace tolva {

bool Download::fail() {
  if (state_ != State::running) return false;
  state_ = State::failed;
  return true;
}

bool Download::finish() {
  if (state_ != State::running) return false;
  state_ = State::finished;
  progress.set(1.0);
  return true;
}

}  // namespace tolva
