#pragma once
#include <cmath>

#include "core/Clock.h"

namespace tolva {

// Changing spaces by a sideways swipe over the tab list (or a notched wheel over the tab strip).
// Pure decisions over scroll events; the browser side is reached through Host, time through Clock.
class SpaceSwipe {
 public:
  struct Host {
    virtual ~Host() = default;
    virtual bool usesSpaces() const = 0;
    virtual bool sidebar() const = 0;
    virtual double sideWidth() const = 0;
    virtual bool tabListHidden() const = 0;  // folded away and not peeking
    virtual int spaceCount() const = 0;
    virtual int currentPosition() const = 0;  // spaceCount() while the new-space card shows
    // How the lists get to an offset: at once (following the fingers), eased on by a commit, or sprung back.
    enum class Slide { now, commit, back };
    virtual void setOffset(double points, Slide how) = 0;
    virtual void setStep(int step) = 0;
    virtual void finishAt(int position) = 0;  // card at spaceCount(), else switch to that space
  };

  enum class Phase { none, began, changed, ended, cancelled, other };
  struct Event {
    bool precise = true;
    double dx = 0, dy = 0;  // natural deltas: positive dy pulls the content down
    Phase phase = Phase::none;
    bool momentum = false;
    bool overTabs = true;
  };

  static constexpr double decideTravel = 6.0;
  static constexpr double sidebarThreshold = 50.0;
  static constexpr double stripThreshold = 31.2;
  static constexpr double stripBand = 52.0;
  static constexpr double commitSeconds = 0.22;
  static constexpr double restSeconds = 0.4;
  static constexpr double burstGap = 0.3;

  explicit SpaceSwipe(Clock& clock = Clock::main()) : clock_(clock) {}
  Host* host() const { return host_; }

  void start(Host* host) { host_ = host; }
  bool handle(const Event& event);
  void begin();
  // A gesture is open: begun and not yet ended.
  bool tracking() const { return tracking_; }
  bool track(double dx, double dy);
  void end(bool cancelled);
  bool scroll(double delta);
  void commit(int to, int from);
  double rubberBand(double x) const;

  // GTK reports scroll deltas with the opposite sign of natural scrolling.
  static Event fromGtk(double dx, double dy, bool precise, Phase phase, bool momentum, bool overTabs) {
    return Event{precise, -dx, -dy, phase, momentum, overTabs};
  }

  enum class Axis { undecided, across, along };
  Axis axis() const { return axis_; }

 private:
  Clock& clock_;
  Host* host_ = nullptr;
  Axis axis_ = Axis::undecided;
  bool tracking_ = false;
  bool gliding_ = false;
  double acrossTravel_ = 0, alongTravel_ = 0;
  double notched_ = -1e9;
  double resting_ = -1e9;
  bool ignoring_ = false;
  Timer committing_;
};

}  // namespace tolva
