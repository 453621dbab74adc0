/*
 * Decides from pointer positions when the folded list peeks out. pointerMoved() starts or cancels
 * the arrival timer while the list is hidden and, once it peeks, feeds hover(), whose timer hides
 * it again; setPeeking() reports only real changes. Unfolding cancels both timers and ends the
 * peek.
 */
#include "window/EdgeReveal.h"

#include "core/Clock.h"

namespace tolva {

EdgeReveal::EdgeReveal(Clock& clock) : clock_(clock) {}

void EdgeReveal::setFolded(bool folded) {
  folded_ = folded;
  if (!folded) {
    arriving_.cancel();
    leaving_.cancel();
    setPeeking(false);
  }
}

void EdgeReveal::setPeeking(bool peeking) {
  if (peeking_ == peeking) return;
  peeking_ = peeking;
  if (peekingChanged) peekingChanged(peeking);
}

void EdgeReveal::setEditingTab(bool editing) {
  bool ended = editingTab_ && !editing;
  editingTab_ = editing;
  // A hide that came due during editing was skipped, so it is started afresh once editing ends
  // with the pointer outside.
  if (ended && !inside_ && peeking_) hover(false);
}

void EdgeReveal::pointerMoved(double x, double y, double width, double height, Topmost topmost) {
  bool topmostIsThis = topmost == Topmost::thisWindow;
  if (!folded_) {
    arriving_.cancel();
    return;
  }
  bool inWindow = x >= 0 && x < width && y >= 0 && y < height;
  double distance = mode_.sidebar ? x : y;
  if (peeking_) {
    arriving_.cancel();
    bool over;
    if (topmostIsThis)
      over = inWindow && distance < (mode_.sidebar ? mode_.sideWidth : topRoom_ + stripHeight);
    else
      over = topmost == Topmost::ours;  // a menu or popover opened from the list keeps it open
    inside_ = over;
    hover(over);
    return;
  }
  if (inWindow && distance < edgeZone && topmostIsThis) {
    // Further motion in the zone must not restart the wait.
    if (!arriving_.pending()) scheduleArrive();
  } else {
    arriving_.cancel();
  }
}

void EdgeReveal::scheduleArrive() {
  if (mode_.sidebar && !mode_.sideHides) {
    hover(true);  // folded by hand: the edge answers at once
    return;
  }
  arriving_ = clock_.after(revealDelay, [this] { hover(true); });
}

void EdgeReveal::hover(bool over) {
  if (over) {
    leaving_.cancel();
    setPeeking(true);
    return;
  }
  // Motion outside does not extend the running wait.
  if (leaving_.pending()) return;
  leaving_ = clock_.after(hideDelay, [this] {
    if (!editingTab_) setPeeking(false);
  });
}

}  // namespace tolva
