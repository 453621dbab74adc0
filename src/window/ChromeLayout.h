#pragma once
#include <functional>
#include <optional>

#include "core/Timer.h"

namespace tolva {

class Clock;

// What decides which chrome shows and how much of the window it takes.
struct Chrome {
  bool hasCurrent = false;
  bool immersed = false;  // the current page has an element in full screen
  bool sidebar = false;
  bool folded = false;
  bool bookmarksBar = false;
  bool bottom = false;    // the tab strip sits at the bottom
  double sideWidth = 240;

  friend bool operator==(const Chrome&, const Chrome&) = default;
  bool hidden() const { return hasCurrent && immersed; }
  bool sidebarShown() const { return sidebar && !folded && !hidden(); }
  bool barShown() const { return bookmarksBar && !folded && !hidden(); }
  bool stripShown() const { return !sidebar && !folded && !hidden(); }
  double leadingInset() const { return sidebarShown() ? sideWidth : 0; }
  double stripHeight() const { return stripShown() ? 52 : 0; }
  double topInset() const;
  double bottomInset() const { return stripShown() && bottom ? 52 : 0; }
  // Where the bookmarks bar starts from the top.
  double barTop() const { return (!sidebar && bottom) ? 34 : stripHeight(); }
};

// The page area's room: when chrome comes into view on an edge that had none, the page keeps its size
// for 0.42 s (it is shifted instead) and then takes the new inset once, so the page is resized only once.
class ChromeLayout {
 public:
  struct Insets {
    double leading = 0;
    double top = 0;
    friend bool operator==(const Insets&, const Insets&) = default;
  };
  static constexpr double settleDelay = 0.42;

  explicit ChromeLayout(Clock& clock);

  // The first showing pins the room to the insets as they are.
  void pin(Insets now);
  // Chrome changed from `old` to `now`.
  void change(Insets old, Insets now);

  // The insets the page area is laid out for, given the insets as they now stand.
  Insets effective(Insets now) const { return room_.value_or(now); }
  // The shift that keeps the page in place meanwhile.
  static Insets offset(Insets now, Insets room) { return {now.leading - room.leading, now.top - room.top}; }

  // Runs after every change of the room (the window lays the page out again).
  std::function<void()> changed;
  std::function<Insets()> current;  // the insets as they stand when a deferred update lands

 private:
  Clock& clock_;
  std::optional<Insets> room_;
  int ticket_ = 0;
  Timer settle_;
};

}  // namespace tolva
