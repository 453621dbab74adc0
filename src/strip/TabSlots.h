#pragma once
#include <utility>
#include <vector>

namespace tolva {

// Where the tabs of a list lie along it, from each tab's extent and a fixed spacing between them, without a
// widget per tab: which tabs lie in a stretch of the list, and which are near enough to the view to have
// a widget.
class TabSlots {
 public:
  explicit TabSlots(double spacing) : spacing_(spacing) {}

  void setExtents(const std::vector<double>& extents);
  int count() const { return static_cast<int>(sums_.size()) - 1; }
  double extent(int index) const;
  // Where the tab's slot starts (the end of the list past the last tab).
  double start(int index) const;
  // The whole list, from the first tab's start to the last one's end.
  double length() const;
  // The tabs lying, even in part, between two points along the list: [first, last).
  std::pair<int, int> between(double from, double to) const;
  // The tabs in a view of `page` from `at`, and the length of a view (at least `least`) either side.
  std::pair<int, int> near(double at, double page, double least) const;

 private:
  double spacing_;
  std::vector<double> sums_{0};  // sums_[i]: the extents of the tabs before place i
};

}  // namespace tolva
