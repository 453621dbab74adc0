/*
 * Checks how a bookmark tree becomes menu items, and which folders a bookmark may be moved into.
 * Trees are built in memory, and the resulting items or targets are turned into short text, so
 * that order, nesting and omissions can be compared in one go.
 */
#include <gtest/gtest.h>

#include "places/BookmarkMenuModel.h"
#include "places/BookmarkMoveTargets.h"

using namespace tolva;
using Kind = BookmarkMenuModel::Item::Kind;

namespace {

Bookmark page(const std::string& title, const std::string& url) { return Bookmark::link(title, url); }
Bookmark folder(const std::string& title, std::vector<Bookmark> children) {
  return Bookmark::folder(title, std::move(children));
}

// The items as text: "-" a separator, "(Empty)" the stand-in, "F{...}" a folder with its submenu.
std::string shape(const std::vector<BookmarkMenuModel::Item>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ' ';
    switch (item.kind) {
      case Kind::separator: out += '-'; break;
      case Kind::link: out += item.title; break;
      case Kind::empty: out += '(' + item.title + ')'; break;
      case Kind::folder: out += item.title + '{' + shape(item.children) + '}'; break;
    }
  }
  return out;
}

}  // namespace

TEST(BookmarkMenuModel, TheBookmarksFollowASeparatorAndNothingShowsForAnEmptyTree) {
  struct Case {
    std::vector<Bookmark> roots;
    std::string expected;
  };
  Bookmark bare{Bookmark::newID(), "Bare", std::nullopt, std::nullopt, std::nullopt};
  const Case cases[] = {
      {{}, ""},
      {{page("a", "https://a.example/"), page("b", "https://b.example/"), page("c", "https://c.example/")}, "- a b c"},
      {{folder("Empty one", {})}, "- Empty one{(Empty)}"},
      {{bare}, "- Bare{(Empty)}"},
      {{folder("Only bad", {page("js", "javascript:alert(1)"), page("odd", "not a url")})}, "- Only bad{(Empty)}"},
      {{page("js", "javascript:alert(1)")}, "-"},
      {{folder("Outer", {page("in", "https://in.example/"), folder("Inner", {folder("Deepest", {})})}),
        page("after", "https://after.example/")},
       "- Outer{in Inner{Deepest{(Empty)}}} after"},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(BookmarkMenuModel::bookmarksSection(c.roots)), c.expected) << c.expected;
  // One separator and three links, counted directly.
  EXPECT_EQ(BookmarkMenuModel::bookmarksSection(cases[1].roots).size(), 4u);
}

TEST(BookmarkMenuModel, ItemsCarryWhatOpeningNeeds) {
  auto inner = folder("Inner", {page("", "https://www.example.com/path")});
  auto items = BookmarkMenuModel::items({inner, page("Home", "https://home.example/")});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].folderId, inner.id);
  EXPECT_EQ(items[0].children[0].title, "example.com/path");
  EXPECT_EQ(items[0].children[0].url, "https://www.example.com/path");
  EXPECT_EQ(items[1].url, "https://home.example/");
  EXPECT_EQ(shape(BookmarkMenuModel::folderContents(inner)), "example.com/path");
  EXPECT_EQ(BookmarkMenuModel::folderContents(folder("None", {}))[0].title, "Empty");
}

TEST(BookmarkMoveTargets, ANodeIsNeverOfferedItselfOrWhatItHolds) {
  // Built from the inside out, because a folder takes copies of its children. The copies keep
  // their ids, so c.id still finds C inside the roots. Labels are indented by three spaces for
  // each level, which puts C, two levels down, behind six.
  auto c = folder("C", {});
  auto b = folder("B", {page("b1", "https://b1.example/"), c});
  auto a = folder("A", {page("a1", "https://a1.example/"), b});
  auto d = folder("D", {});
  auto x = page("x", "https://x.example/");
  std::vector<Bookmark> roots{a, x, d};
  auto labels = [&](const std::string& id) {
    std::vector<std::string> out;
    for (const auto& target : BookmarkMoveTargets::forNode(roots, id)) out.push_back(BookmarkMoveTargets::label(target));
    return out;
  };
  using Labels = std::vector<std::string>;
  EXPECT_EQ(labels(x.id), (Labels{"A", "   B", "      C", "D"}));
  // Moving A rules out A itself and also B and C, which lie inside it. That leaves D.
  EXPECT_EQ(labels(a.id), (Labels{"D"}));
  EXPECT_EQ(labels(b.id), (Labels{"A", "D"}));
  EXPECT_EQ(labels(c.id), (Labels{"A", "   B", "D"}));  // its own holder stays: moving there puts it last
  EXPECT_EQ(labels((*b.children)[0].id), (Labels{"A", "   B", "      C", "D"}));
  EXPECT_EQ(BookmarkMoveTargets::forNode(roots, d.id).size(), 3u);
  // With A as the sole root, nothing is left once it and its contents are taken out.
  EXPECT_TRUE(BookmarkMoveTargets::forNode({a}, a.id).empty());
}
