/*
 * Checks the bookmark outline: which lines show for the folders that are open, what a click does,
 * and how drops, moves, removals and new folders change the stored tree. Each test starts from the
 * same small tree in a Bookmarks store kept in a temporary folder, with the model working on that
 * store. Addresses the model opens are collected in a list and go to no browser. Results are
 * compared as text, with outline() for the stored tree and shown() for the visible lines.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BookmarkOutlineText.h"
#include "TempDir.h"
#include "core/WriteQueue.h"
#include "places/BookmarkOutlineModel.h"
#include "places/Bookmarks.h"

using namespace tolva;
using tolva::test::outline;

namespace {

struct OutlineFixture : ::testing::Test {
  // The order matters: the store needs the folder's path and the model needs the store. They are
  // destroyed in reverse, so the folder goes last.
  test::TempDir dir;
  Bookmarks store{dir / "bookmarks.json"};
  std::vector<std::string> opened;
  BookmarkOutlineModel model{store, [this](const std::string& url) { opened.push_back(url); }};

  // Runs before the members are destroyed, so writes still queued for the bookmarks file are
  // finished while its folder exists.
  ~OutlineFixture() override { WriteQueue::shared().flush(); }

  // A[a1 B[b1 C[]]] x D[] E[F[]]
  void SetUp() override {
    auto a = store.newFolder("A", std::nullopt);
    store.insert(Bookmark::link("a1", "https://a1.example/"), a.id);
    auto b = store.newFolder("B", a.id);
    store.insert(Bookmark::link("b1", "https://b1.example/"), b.id);
    store.newFolder("C", b.id);
    store.add("https://www.x.example/", "x");
    store.newFolder("D", std::nullopt);
    auto e = store.newFolder("E", std::nullopt);
    store.newFolder("F", e.id);
    // Every expectation below is written against this tree, so a difference here ends the test
    // before it starts.
    ASSERT_EQ(outline(store.roots()), "A[a1 B[b1 C[]]] x D[] E[F[]]");
  }
  // Returns the first match from the top down, or an empty string. Titles are unique in the
  // fixture's tree, and ids are looked up afresh since they differ from run to run.
  std::string id(const std::string& title) {
    // A std::function, because the lambda has to call itself by name.
    std::function<std::string(const std::vector<Bookmark>&)> walk = [&](const std::vector<Bookmark>& nodes) {
      for (const auto& node : nodes) {
        if (node.title == title) return node.id;
        if (node.children)
          if (auto inner = walk(*node.children); !inner.empty()) return inner;
      }
      return std::string();
    };
    return walk(store.roots());
  }
  // The visible lines as "title@depth", folders with their count in parentheses, empty lines as "-".
  std::string shown() {
    std::string out;
    for (const auto& line : model.visibleLines()) {
      if (!out.empty()) out += ' ';
      if (line.kind == BookmarkOutlineModel::Line::Kind::empty) {
        out += "-@" + std::to_string(line.depth);
        continue;
      }
      out += line.title + "@" + std::to_string(line.depth);
      if (line.count) out += "(" + std::to_string(*line.count) + ")";
    }
    return out;
  }
};

}  // namespace

TEST_F(OutlineFixture, OpenFoldersShowWhatTheyHoldAndEmptyOnesSayEmpty) {
  // A counts 2 for a1 and for b1, which lies one folder deeper in B. Links are counted through all
  // levels, folders not at all.
  EXPECT_EQ(shown(), "A@0(2) x@0 D@0 E@0(0)");  // a folder of folders counts 0; an empty one shows none
  // D holds nothing, so opening it adds the "-" line one level in, while A adds its two children.
  model.toggle(id("A"));
  model.toggle(id("D"));
  EXPECT_EQ(shown(), "A@0(2) a1@1 B@1(1) x@0 D@0 -@1 E@0(0)");
  model.toggle(id("B"));
  model.toggle(id("C"));
  EXPECT_EQ(shown(), "A@0(2) a1@1 B@1(1) b1@2 C@2 -@3 x@0 D@0 -@1 E@0(0)");
  // Closing a folder hides what is inside, whatever stays open there.
  model.toggle(id("A"));
  EXPECT_EQ(shown(), "A@0(2) x@0 D@0 -@1 E@0(0)");
  model.closeAll();
  EXPECT_EQ(shown(), "A@0(2) x@0 D@0 E@0(0)");
}

TEST_F(OutlineFixture, LinesAreInsetByDepthAndTheEmptyLineUnderTheTitles) {
  auto lines = BookmarkOutlineModel::childLines(*Bookmarks::find(id("C"), store.roots()), 3);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, BookmarkOutlineModel::Line::Kind::empty);
  EXPECT_EQ(lines[0].title, "Empty");
  EXPECT_EQ(lines[0].inset, 3 * 18 + 26);
  auto x = BookmarkOutlineModel::line(*Bookmarks::find(id("x"), store.roots()), 2);
  EXPECT_EQ(x.inset, 2 * 18 + 10);
  EXPECT_EQ(x.letter, "W");  // the host as written, "www." included
  EXPECT_EQ(x.iconHost, "www.x.example");
  EXPECT_FALSE(x.count);
  // A folder without a children list behaves as an empty one.
  Bookmark bare{Bookmark::newID(), "bare", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(BookmarkOutlineModel::childLines(bare, 1).front().kind, BookmarkOutlineModel::Line::Kind::empty);
  EXPECT_FALSE(BookmarkOutlineModel::line(bare, 0).count);
}

TEST_F(OutlineFixture, ClicksOpenLinksAndToggleFolders) {
  model.click(id("x"));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://www.x.example/"}));
  // A folder's id toggles it and opens no address, so the list still has one entry at the end.
  model.click(id("A"));
  EXPECT_TRUE(model.isOpen(id("A")));
  model.click(id("A"));
  EXPECT_FALSE(model.isOpen(id("A")));
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(OutlineFixture, AddressesThatMayNotBeOpenedAreRefusedWhenOpened) {
  // A tree that reached memory some other way than the store's own checks.
  auto roots = store.roots();
  roots.push_back(Bookmark{Bookmark::newID(), "js", std::string("javascript:alert(1)"), std::nullopt, std::nullopt});
  roots.push_back(Bookmark{Bookmark::newID(), "data", std::string("data:text/html,x"), std::nullopt, std::nullopt});
  store.roots.set(roots);
  // The second to last root is the javascript link and the last one the data link. Both are in the
  // tree, so it is the model that has to turn them away at the click.
  model.click(roots[roots.size() - 2].id);
  model.click(roots.back().id);
  EXPECT_FALSE(model.open("javascript:alert(1)"));
  EXPECT_FALSE(model.open("file-like:thing"));
  EXPECT_TRUE(opened.empty());
  // The scheme decides, not the lack of a host: about:blank is let through and is the one address
  // that arrives.
  EXPECT_TRUE(model.open("about:blank"));
  EXPECT_EQ(opened, (std::vector<std::string>{"about:blank"}));
}

TEST_F(OutlineFixture, DropsMoveOnlyWhereTheStoreAllows) {
  // The dragged text and the target are functions, so the ids are looked up when a row runs, after
  // the tree has been put back. No target stands for the top level.
  struct Case {
    const char* what;
    std::function<std::string()> text;
    std::function<std::optional<std::string>()> target;
    bool moved;
    const char* tree;
  };
  const Case cases[] = {
      {"a folder onto its own descendant", [&] { return id("A"); }, [&] { return id("C"); }, false,
       "A[a1 B[b1 C[]]] x D[] E[F[]]"},
      {"a folder onto itself", [&] { return id("B"); }, [&] { return id("B"); }, false,
       "A[a1 B[b1 C[]]] x D[] E[F[]]"},
      {"onto the folder that holds it: to its end", [&] { return id("a1"); }, [&] { return id("A"); }, true,
       "A[B[b1 C[]] a1] x D[] E[F[]]"},
      {"a link into a folder", [&] { return id("x"); }, [&] { return id("D"); }, true, "A[a1 B[b1 C[]]] D[x] E[F[]]"},
      {"beside the folders: the top level's end", [&] { return id("b1"); }, [] { return std::nullopt; }, true,
       "A[a1 B[C[]]] x D[] E[F[]] b1"},
      {"a lower-case id with blanks", [&] {
         std::string text = id("x");
         // The cast to unsigned char is needed because tolower is undefined for negative values
         // other than EOF.
         for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         // The blank in front and the line break behind must be trimmed, and case ignored, for the
         // id to be found.
         return " " + text + "\n";
       },
       [&] { return id("E"); }, true, "A[a1 B[b1 C[]]] D[] E[F[] x]"},
      {"text that is no id", [] { return std::string("https://elsewhere.example/"); }, [&] { return id("D"); },
       false, "A[a1 B[b1 C[]]] x D[] E[F[]]"},
      {"an id of nothing kept", [] { return Bookmark::newID(); }, [] { return std::nullopt; }, false,
       "A[a1 B[b1 C[]]] x D[] E[F[]]"},
  };
  const auto start = store.roots();
  for (const auto& c : cases) {
    // Each row starts from the same copy with the same ids, so a move made by one row does not
    // reach the next. Refused drops must leave this tree as it was.
    store.roots.set(start);
    EXPECT_EQ(model.drop(c.text(), c.target()), c.moved) << c.what;
    EXPECT_EQ(outline(store.roots()), c.tree) << c.what;
  }
}

TEST_F(OutlineFixture, MoveTargetsLeaveOutTheNodeAndWhatItHolds) {
  auto titles = [&](const std::string& node) {
    std::string out;
    // Title and depth run together: F1 is F, one level down.
    for (const auto& f : model.moveTargets(id(node))) out += (out.empty() ? "" : " ") + f.title + std::to_string(f.depth);
    return out;
  };
  EXPECT_EQ(titles("A"), "D0 E0 F1");
  EXPECT_EQ(titles("B"), "A0 D0 E0 F1");  // the folder that holds it stays
  EXPECT_EQ(titles("x"), "A0 B1 C2 D0 E0 F1");
  // These steps build on each other: x goes into F, then without a parent to the end of the top
  // level.
  EXPECT_TRUE(model.moveTo(id("x"), id("F")));
  EXPECT_EQ(outline(store.roots()), "A[a1 B[b1 C[]]] D[] E[F[x]]");
  EXPECT_TRUE(model.moveTo(id("x"), std::nullopt));
  EXPECT_EQ(outline(store.roots()), "A[a1 B[b1 C[]]] D[] E[F[]] x");
  // Removing a folder takes all it holds with it, here a1, B, b1 and C. The count of 1 that
  // remains is x, since folders are not counted.
  model.remove(id("A"));
  EXPECT_EQ(outline(store.roots()), "D[] E[F[]] x");
  EXPECT_EQ(Bookmarks::count(store.roots()), 1u);
}

TEST_F(OutlineFixture, NewFolderInsideOpensItsParentAndIgnoresBlankNames) {
  // Nothing but blanks is no name: no folder is made and D stays closed.
  EXPECT_FALSE(model.createFolder(" \n\t", id("D")));
  EXPECT_EQ(outline(store.roots()), "A[a1 B[b1 C[]]] x D[] E[F[]]");
  EXPECT_FALSE(model.isOpen(id("D")));
  EXPECT_TRUE(model.createFolder("  Work \n", id("D")));
  EXPECT_EQ(outline(store.roots()), "A[a1 B[b1 C[]]] x D[Work[]] E[F[]]");
  EXPECT_TRUE(model.isOpen(id("D")));
  // D now shows a count of 0 where it had none, because it holds a folder but no link. Work is
  // visible at once since its parent was opened.
  EXPECT_EQ(shown(), "A@0(2) x@0 D@0(0) Work@1 E@0(0)");
}
