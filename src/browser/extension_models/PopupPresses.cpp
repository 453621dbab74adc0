/*
 * Decides what a press means from the popup now open and a one-use record of a closing by its own
 * button, which opened() and closed() must keep current.
 */
#include "browser/extension_models/PopupPresses.h"

#include "core/Clock.h"

namespace tolva {

void PopupPresses::opened(const std::string& id, bool ownButton) {
  open_ = id;
  ownButton_ = ownButton;
}

void PopupPresses::closed(bool pressedOwnButton) {
  // Copies the id out of open_, so it has to run before the reset below.
  if (open_ && ownButton_ && pressedOwnButton) closedByButton_ = ClosedByButton{*open_, clock_.now()};
  open_.reset();
  ownButton_ = false;
}

PopupPresses::Press PopupPresses::press(const std::string& id) {
  if (open_ && *open_ == id) {
    closedByButton_.reset();
    return Press::closeOpen;
  }
  if (!closedByButton_) return Press::open;
  const ClosedByButton last = *closedByButton_;
  // Cleared before the checks, so one closing swallows at most one press: after closing at 10.0, a
  // first press at 11.4 is ignored, one at 11.5 opens.
  closedByButton_.reset();
  if (last.id != id) return Press::open;
  return clock_.now() - last.at < dismissWindow ? Press::ignore : Press::open;
}

PopupSize PopupPresses::sizeFor(const std::string& id) const {
  auto it = sizes_.find(id);
  return it == sizes_.end() ? PopupSizing::first : it->second;
}

std::optional<PopupSize> PopupPresses::remembered(const std::string& id) const {
  auto it = sizes_.find(id);
  if (it == sizes_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tolva
