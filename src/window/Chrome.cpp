/*
 * Works out the room left for the page from which chrome is showing.
 */
#include "window/Chrome.h"

#include <algorithm>

namespace tolva {

double Chrome::topInset() const {
  if (hidden()) return 0;
  if (sidebar) return barShown() ? 30 : 0;
  if (folded) return 34;
  if (bottom) return barShown() ? 64 : 34;
  // 52 for the tab strip, plus 30 for the bookmarks bar.
  return barShown() ? 82 : 52;
}

Chrome::Area Chrome::pageArea(int width, int height) const {
  const int leading = static_cast<int>(leadingInset()), top = static_cast<int>(topInset());
  // At least 1 by 1, however small the window.
  return {leading, top, std::max(1, width - leading), std::max(1, height - top - static_cast<int>(bottomInset()))};
}

}  // namespace tolva
