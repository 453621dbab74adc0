#pragma once
#include <optional>
#include <vector>

#include "browser/gestures/PagePull.h"
#include "core/AnimatedValue.h"

namespace tolva {

// How the pull disc moves in time: it eases in and out (scaling from 0.85 and fading) as a pull comes and
// goes, eases into its going look when the pull's navigation starts, and a pull that turns the other way
// brings a new disc in while the old one eases out beside it. Time is in seconds on any steady clock;
// the window asks for the discs to draw at each frame.
class PullDiscMotion {
 public:
  static constexpr double comeSeconds = 0.16;
  static constexpr double goingSeconds = 0.22;
  static constexpr double enterScale = 0.85;

  // One disc as drawn now: the pull it shows and its look with the coming and going folded in.
  struct Drawn {
    PagePull::Pull pull;
    PagePull::DiscLook look;
  };

  void follow(const std::optional<PagePull::Pull>& pull, double now);
  // The discs at this moment, oldest first (those leaving under the current one). Advances the motion.
  std::vector<Drawn> at(double now);
  // Something still moves: the window keeps asking for frames.
  bool moving() const;
  bool empty() const { return discs_.empty(); }

 private:
  struct Disc {
    PagePull::Pull pull;
    AnimatedValue present{0};  // 0 away … 1 shown
    AnimatedValue going{0};    // 0 pulling … 1 gone
    bool leaving = false;
  };
  void advance(double now);
  Disc* current();

  std::vector<Disc> discs_;
  std::optional<double> last_;
};

}  // namespace tolva
