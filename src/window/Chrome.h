#pragma once

namespace tolva {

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

  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Area&, const Area&) = default;
  };
  // The page's place in a window of this size: the room the chrome leaves as it stands now, never as it
  // stood before.
  Area pageArea(int width, int height) const;
};

}  // namespace tolva
