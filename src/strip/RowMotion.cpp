/*
 * Keeps, for each item of a row, its slot and an animated offset from it, so that the drawn place
 * is slot plus offset. laidOut takes new slots and chooses which items slide, carry and drop
 * handle the dragged one, and select moves the highlight. advance steps the animations by the
 * elapsed time, and moving tells whether more steps are needed.
 */
#include "strip/RowMotion.h"

#include <algorithm>

namespace tolva {

RowMotion::Item* RowMotion::find(Key key) {
  for (auto& item : items_)
    if (item.key == key) return &item;
  return nullptr;
}

const RowMotion::Item* RowMotion::find(Key key) const {
  for (const auto& item : items_)
    if (item.key == key) return &item;
  return nullptr;
}

void RowMotion::laidOut(const std::vector<Slot>& slots, bool animated) {
  // Only a change of order slides: a row that just grows or shrinks (a resized window) moves at once.
  std::vector<Key> before, after;
  for (const auto& item : items_) before.push_back(item.key);
  for (const auto& slot : slots) after.push_back(slot.key);
  // Only items present in both layouts are compared. From A B C to A C D both lists read A C, so
  // closing B slides nothing; from A B C to B A C they differ.
  std::vector<Key> common;
  for (Key key : before)
    if (std::find(after.begin(), after.end(), key) != after.end()) common.push_back(key);
  std::vector<Key> commonAfter;
  for (Key key : after)
    if (std::find(before.begin(), before.end(), key) != before.end()) commonAfter.push_back(key);
  const bool reordered = common != commonAfter;

  std::vector<Item> next;
  next.reserve(slots.size());
  for (const auto& slot : slots) {
    Item item;
    item.key = slot.key;
    if (Item* old = find(slot.key)) item = std::move(*old);
    const double drawnBefore = item.x + item.offset.value();
    // An item seen for the first time has width 0 and so appears in its slot without sliding.
    const bool known = item.width > 0;
    item.x = slot.x;
    item.width = slot.width;
    if (carried_ && *carried_ == slot.key) {
      // Keeps the drawn place through a slot change: lifted at 100 with travel 60 it is drawn at
      // 160, so a new slot at 140 gives offset 20.
      item.offset.jump(liftedAt_ + travel_ - slot.x);
    } else if (known && reordered && animated && drawnBefore != slot.x) {
      // Starts the slide from where the item was drawn: from 0 to a slot at 100 the offset begins
      // at -100 and springs to 0.
      item.offset.jump(drawnBefore - slot.x);
      item.offset.spring(0, AnimatedValue::quick, 0.2);
    } else if (!item.offset.moving()) {
      item.offset.jump(0);
    }
    next.push_back(std::move(item));
  }
  items_ = std::move(next);
  if (carried_ && !find(*carried_)) carried_.reset();
}

void RowMotion::carry(Key key, double travel) {
  Item* item = find(key);
  if (!item) return;
  if (!carried_ || *carried_ != key) {
    carried_ = key;
    // Where it lay when the press began: the travel counts from there.
    liftedAt_ = item->x + item->offset.value();
    item->lift.jump(1);
  }
  travel_ = travel;
  item->offset.jump(liftedAt_ + travel_ - item->x);
}

void RowMotion::drop(Key key, bool animated) {
  if (carried_ && *carried_ == key) carried_.reset();
  Item* item = find(key);
  if (!item) return;
  if (animated) {
    item->offset.spring(0, AnimatedValue::quick, 0.2);
    item->lift.spring(0, AnimatedValue::quick, 0.01);
  } else {
    item->offset.jump(0);
    item->lift.jump(0);
  }
}

void RowMotion::select(Key key, bool animated) {
  if (live_ && *live_ == key) return;
  // Read before live_ changes, since highlight() measures the item live_ names.
  auto now = highlight();
  live_ = key;
  if (key && animated && now && find(key)) {
    from_ = now;
    blend_.jump(0);
    blend_.spring(1, AnimatedValue::gentle, 0.002);
  } else {
    from_.reset();
    blend_.jump(1);
  }
}

void RowMotion::forget(Key key) {
  items_.erase(std::remove_if(items_.begin(), items_.end(), [key](const Item& item) { return item.key == key; }),
               items_.end());
  if (carried_ && *carried_ == key) carried_.reset();
}

void RowMotion::advance(double seconds) {
  for (auto& item : items_) {
    item.offset.advance(seconds);
    item.lift.advance(seconds);
  }
  blend_.advance(seconds);
  // With the blend over, highlight() returns the live item's own span.
  if (!blend_.moving()) from_.reset();
}

bool RowMotion::moving() const {
  if (blend_.moving()) return true;
  for (const auto& item : items_)
    if (item.offset.moving() || item.lift.moving()) return true;
  return false;
}

double RowMotion::offset(Key key) const {
  const Item* item = find(key);
  return item ? item->offset.value() : 0;
}

double RowMotion::lift(Key key) const {
  const Item* item = find(key);
  return item ? std::clamp(item->lift.value(), 0.0, 1.0) : 0;
}

std::optional<RowMotion::Span> RowMotion::highlight() const {
  if (!live_) return std::nullopt;
  const Item* item = find(*live_);
  if (!item || item->width <= 0) return std::nullopt;
  Span to{item->x + item->offset.value(), item->width};
  if (!from_) return to;
  const double t = blend_.value();
  // The target is read anew on each call, so the slide follows a moving item: from 0 towards 200,
  // a blend of 0.25 gives 50.
  return Span{from_->x + (to.x - from_->x) * t, from_->width + (to.width - from_->width) * t};
}

}  // namespace tolva
