#pragma once
#include <optional>
#include <vector>

#include "core/AnimatedValue.h"

namespace tolva {

// How the pills of the strip move, apart from where the row lays them: the pill carried by a drag follows
// the pointer between its slots, neighbours that change place slide there, and the selection highlight
// slides from the pill it left to the one it goes to (following that pill as it moves). The row tells it
// every new layout and draws each pill at its slot plus its offset; items are known by a key of the row's
// choosing.
class RowMotion {
 public:
  using Key = const void*;
  struct Slot {
    Key key;
    double x, width;
  };
  struct Span {
    double x, width;
  };

  // A new layout, the items in their order. Items whose order changed slide from where they were drawn
  // to their new slot (when animated); the carried one stays under the pointer.
  void laidOut(const std::vector<Slot>& slots, bool animated);
  // The drag lifts the item where it lies; `travel` is the pointer's travel since then.
  void carry(Key key, double travel);
  // The drag ends: the item springs into its slot and its shadow fades.
  void drop(Key key, bool animated);
  // The highlight goes to this item (none: no highlight), sliding from where it is drawn now.
  void select(Key key, bool animated);
  // Forgets an item that left the row.
  void forget(Key key);

  void advance(double seconds);
  bool moving() const;

  // Where the item is drawn, from its slot.
  double offset(Key key) const;
  // How lifted the item is, 0 (lying in the row) … 1 (carried): its shadow and its place on top.
  double lift(Key key) const;
  std::optional<Key> carried() const { return carried_; }
  // The highlight as drawn now, in the row's coordinates.
  std::optional<Span> highlight() const;

 private:
  struct Item {
    Key key = nullptr;
    double x = 0, width = 0;  // the slot
    AnimatedValue offset;
    AnimatedValue lift;
  };
  Item* find(Key key);
  const Item* find(Key key) const;
  std::vector<Item> items_;
  std::optional<Key> carried_;
  double liftedAt_ = 0, travel_ = 0;  // the carried item's slot when lifted, and the pointer's travel
  std::optional<Key> live_;
  std::optional<Span> from_;  // where the highlight slides from
  AnimatedValue blend_{1};    // 0 at `from_` … 1 on the live item
};

}  // namespace tolva
