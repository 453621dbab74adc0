#pragma once
#include "browser/gestures/SpaceSwipe.h"
#include "core/AnimatedValue.h"
#include "core/Timer.h"

namespace Gtk {
class Widget;
}

namespace tolva {

class Browser;
class Clock;

// The swipe's view of one browser: positions, the offset the tab lists follow, and the switch at the end.
// The browser owns it, so its lists (tab strip, sidebar, new-space card) share one gesture.
class BrowserSwipe : public SpaceSwipe::Host {
 public:
  BrowserSwipe(Browser& browser, Clock& clock);
  BrowserSwipe(const BrowserSwipe&) = delete;
  BrowserSwipe& operator=(const BrowserSwipe&) = delete;

  SpaceSwipe& gesture() { return swipe_; }
  // A capture-phase scroll watcher on a tab list: scroll events over it go through this swipe.
  void attach(Gtk::Widget& list);

  bool usesSpaces() const override;
  bool sidebar() const override;
  double sideWidth() const override;
  bool tabListHidden() const override;
  int spaceCount() const override;
  int currentPosition() const override;
  void setOffset(double points, Slide how) override;
  void setStep(int step) override;
  void finishAt(int position) override;

  // The lists' offset moves by frames of about 60 a second: a commit eases on over the commit's time,
  // a swipe that falls short springs back quickly.
  static constexpr double frame = 1.0 / 60;
  double shownOffset() const { return glide_.value(); }
  bool sliding() const { return glide_.moving(); }

 private:
  void nextFrame();

  Browser& browser_;
  Clock& clock_;
  SpaceSwipe swipe_;
  AnimatedValue glide_;
  Timer frame_;
  double lastFrame_ = 0;
};

}  // namespace tolva
