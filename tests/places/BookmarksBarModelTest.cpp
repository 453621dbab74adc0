/*
 * Checks what the bookmarks bar offers for a tree: one item per top-level node, in tree order,
 * with its click, icon, tooltip, menu and possible move targets. The items are computed straight
 * from the roots passed in, so the nodes are made by hand and no store is involved. A short second
 * test covers when the current page can be added.
 */
#include <gtest/gtest.h>

#include "places/BookmarksBarModel.h"

using namespace tolva;
using Click = BookmarksBarModel::Click;
using Entry = BookmarksBarModel::Entry;

TEST(BookmarksBarModel, EachTopLevelNodeIsAnItemWithItsClickAndMenu) {
  auto inner = Bookmark::folder("Inner", {});
  auto work = Bookmark::folder("Work", {Bookmark::link("w", "https://w.example/"), inner});
  auto site = Bookmark::link("Example", "https://www.Example.com/a");
  Bookmark odd{Bookmark::newID(), "Odd", "not a url", std::nullopt, std::nullopt};
  Bookmark script{Bookmark::newID(), "Script", "javascript:alert(1)", std::nullopt, std::nullopt};
  Bookmark file{Bookmark::newID(), "Notes", "file:///home/me/notes.html", std::nullopt, std::nullopt};
  std::vector<Bookmark> roots{site, work, odd, script, file};
  auto items = BookmarksBarModel::items(roots);
  // Must stop here on a mismatch, since the loop below uses the same index for items, roots and
  // expected.
  ASSERT_EQ(items.size(), 5u);

  struct Expected {
    Click click;
    std::string letter;
    std::string iconHost;
    std::string tooltip;
    std::vector<Entry> menu;
  };
  const std::vector<Entry> linkMenu{Entry::open, Entry::divider, Entry::moveTo, Entry::divider, Entry::removeBookmark};
  // A link that cannot be opened loses the open entry together with the divider after it, but can
  // still be moved or removed.
  const std::vector<Entry> deadLinkMenu{Entry::moveTo, Entry::divider, Entry::removeBookmark};
  const Expected expected[] = {
      {Click::open, "W", "www.example.com", "https://www.Example.com/a", linkMenu},
      {Click::popUpFolder, "", "", "Work", {Entry::newFolderInside, Entry::moveTo, Entry::divider, Entry::removeFolder}},
      {Click::nothing, "\u2022", "", "not a url", deadLinkMenu},
      {Click::nothing, "\u2022", "", "javascript:alert(1)", deadLinkMenu},
      {Click::open, "\u2022", "", "file:///home/me/notes.html", linkMenu},
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    EXPECT_EQ(item.id, roots[i].id);
    EXPECT_EQ(item.title, roots[i].title);
    EXPECT_EQ(item.click, expected[i].click) << item.title;
    EXPECT_EQ(item.letter, expected[i].letter) << item.title;
    EXPECT_EQ(item.iconHost, expected[i].iconHost) << item.title;
    EXPECT_EQ(item.tooltip, expected[i].tooltip) << item.title;
    EXPECT_EQ(item.menu, expected[i].menu) << item.title;
    EXPECT_EQ(item.url, item.click == Click::open ? *roots[i].url : "") << item.title;
  }
  // a folder is not its own target; a link is offered every folder
  EXPECT_TRUE(items[1].moveTargets.empty());
  // Work at depth 0, then Inner at depth 1. Both lie in Work's own subtree, which is why Work
  // itself has no target left.
  ASSERT_EQ(items[0].moveTargets.size(), 2u);
  EXPECT_EQ(items[0].moveTargets[1].title, "Inner");
  EXPECT_EQ(items[0].moveTargets[1].depth, 1);
}

TEST(BookmarksBarModel, AddThisPageNeedsACurrentTabWithAnAddress) {
  EXPECT_TRUE(BookmarksBarModel::canAddThisPage(true, false));
  EXPECT_FALSE(BookmarksBarModel::canAddThisPage(true, true));
  EXPECT_FALSE(BookmarksBarModel::canAddThisPage(false, false));
  EXPECT_TRUE(BookmarksBarModel::items({}).empty());
}
