#pragma once
#include <optional>

#include "core/Clock.h"

namespace tolva {

// Going back or forward by pulling a page sideways: two fingers on a touchpad, or a burst of horizontal
// wheel notches. Pure decisions over scroll events; the page is reached through Host, time through Clock.
// The page has a moment to claim a sideways gesture for its own scrolling before the pull takes it.
class PagePull {
 public:
  // What the round indicator over the page shows.
  struct Pull {
    bool back = true;
    double travel = 0;  // points
    bool armed = false;
    bool going = false;
    bool operator==(const Pull&) const = default;
  };
  struct Host {
    virtual ~Host() = default;
    virtual bool canGo(bool back) const = 0;
    virtual void go(bool back) = 0;
    virtual void show(const std::optional<Pull>& pull) = 0;
  };

  enum class Phase { began, changed, ended, cancelled, other };
  struct Event {
    bool precise = true;    // a touchpad; else a wheel notch
    double dx = 0, dy = 0;  // natural deltas: positive dx moves the content right (towards back)
    Phase phase = Phase::changed;
    bool momentum = false;
  };

  static constexpr double decideTravel = 6.0;
  static constexpr double acrossRatio = 1.3;
  static constexpr double armTravel = 70.0;
  static constexpr double flickTravel = 30.0;
  static constexpr double flickSeconds = 0.25;
  static constexpr double claimSeconds = 0.18;
  static constexpr double goingSeconds = 0.32;
  static constexpr double notchTravel = 40.0;  // one wheel notch
  static constexpr double burstGap = 0.3;      // a wheel burst ends after this quiet

  explicit PagePull(Host& host, Clock& clock = Clock::main()) : host_(host), clock_(clock) {}
  PagePull(const PagePull&) = delete;
  PagePull& operator=(const PagePull&) = delete;

  void handle(const Event& event);
  // The page's answer to a sideways wheel: true when it leaves the gesture to us.
  void answer(bool free);

  // GTK reports scroll deltas with the opposite sign of natural scrolling.
  static Event fromGtk(double dx, double dy, bool precise, Phase phase) {
    return Event{precise, -dx, -dy, phase, false};
  }

  // How the round indicator draws a pull: `going` is how far its going motion has come (0…1). The ring
  // closes and the arrow firms up over `discTravel`; the disc glides in from 10 towards 40 from its edge
  // (`offset` is positive to the right), and as the pull goes it grows, moves 12 further in and fades.
  static constexpr double discTravel = 110.0;
  struct DiscLook {
    double progress, scale, opacity, arrowOpacity, offset;
  };
  static DiscLook discLook(const Pull& pull, double going);

  const std::optional<Pull>& shown() const { return shown_; }
  bool spent() const { return spent_; }

 private:
  enum class Axis { none, across, down };
  void begin();
  void track(double dx, double dy);
  void release();
  void update();
  void hide();
  void show(const Pull& pull);

  Host& host_;
  Clock& clock_;
  Axis axis_ = Axis::none;
  std::optional<bool> free_;
  std::optional<double> asked_;
  double sideways_ = 0, gatheredX_ = 0, gatheredY_ = 0;
  bool back_ = true;
  bool spent_ = true;
  bool armed_ = false;
  std::optional<Pull> shown_;
  Timer reset_;
  Timer burst_;
};

}  // namespace tolva
