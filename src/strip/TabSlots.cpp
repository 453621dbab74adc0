/*
 * Finds where tabs lie along a list from running sums of their extents, so a position takes one
 * lookup and a stretch two binary searches.
 */
#include "strip/TabSlots.h"

#include <algorithm>

namespace tolva {

void TabSlots::setExtents(const std::vector<double>& extents) {
  sums_.assign(extents.size() + 1, 0);
  for (std::size_t i = 0; i < extents.size(); ++i) sums_[i + 1] = sums_[i] + extents[i];
}

double TabSlots::extent(int index) const {
  if (index < 0 || index >= count()) return 0;
  return sums_[static_cast<std::size_t>(index) + 1] - sums_[static_cast<std::size_t>(index)];
}

double TabSlots::start(int index) const {
  index = std::clamp(index, 0, count());
  // With extents 30 and 50 and a spacing of 2, sums_ is 0, 30, 80: start(1) is 32, start(2) is 84,
  // and length() takes off the last gap to give 82.
  return sums_[static_cast<std::size_t>(index)] + spacing_ * index;
}

double TabSlots::length() const { return count() > 0 ? start(count()) - spacing_ : 0; }

std::pair<int, int> TabSlots::between(double from, double to) const {
  // Slots only grow along the list: the first tab ending after `from`, the first starting at `to` or later.
  auto firstWhere = [this](auto test) {
    int low = 0, high = count();
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (test(middle)) high = middle;
      else low = middle + 1;
    }
    return low;
  };
  const int first = firstWhere([&](int i) { return start(i) + extent(i) > from; });
  const int last = firstWhere([&](int i) { return start(i) >= to; });
  // If `to` lies before `from`, last can fall below first; the max makes that an empty range.
  return {first, std::max(first, last)};
}

std::pair<int, int> TabSlots::near(double at, double page, double least) const {
  const double margin = std::max(page, least);
  return between(at - margin, at + page + margin);
}

}  // namespace tolva
