/*
 * Runs the bookmark store against a file in a temporary folder: queries, edits, imports, loading
 * and saving. An accepted edit changes the tree in memory, raises the change signal and queues a
 * write, so the tests watch the outline of the tree, the number of notices and the text of the
 * file. Writes go through a shared queue, which is flushed before the file's text is read.
 * Outlines list titles in order, with a folder's children in brackets.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "BookmarkOutlineText.h"
#include "TempDir.h"
#include "core/AtomicFile.h"
#include "core/WriteFailures.h"
#include "core/WriteQueue.h"
#include "places/Bookmarks.h"

using namespace tolva;
namespace fs = std::filesystem;
using tolva::test::outline;

namespace {

// Searches depth first, a node before its children, and returns the first match, so a title must
// be unique in the tree to be a reliable handle.
std::string idOf(const std::vector<Bookmark>& nodes, const std::string& title) {
  for (const auto& node : nodes) {
    if (node.title == title) return node.id;
    if (node.children) {
      auto inner = idOf(*node.children, title);
      // An empty id means not found in this branch, and the search goes on with the next sibling.
      if (!inner.empty()) return inner;
    }
  }
  return {};
}

class BookmarksFixture : public ::testing::Test {
 protected:
  // Declared first because file and store are initialised from it in turn; members are destroyed
  // in reverse, so the folder outlives the store.
  test::TempDir dir;
  fs::path file = dir / "bookmarks.json";
  Bookmarks store{file};
  int notices = 0;

  // A write still queued must not land in, or fail on, a folder already removed.
  ~BookmarksFixture() override { WriteQueue::shared().flush(); }

  void SetUp() override {
    store.roots.changed.connect([this](const std::vector<Bookmark>&) { ++notices; });
  }

  // The file as written once the queue is idle; nullopt when there is none.
  std::optional<std::string> written() {
    WriteQueue::shared().flush();
    return AtomicFile::read(file);
  }
  // Forgets what was written and counted so far, so a step can be checked for writing nothing.
  void settle() {
    // Flushing comes first, or a write still in the queue could bring the file back after its
    // removal. Removing a file that does not exist is no error.
    WriteQueue::shared().flush();
    fs::remove(file);
    notices = 0;
  }
  std::string id(const std::string& title) { return idOf(store.roots(), title); }

  // A[a1 B[b1 C[]]] x D[]
  void sampleTree() {
    // newFolder returns the folder it made, and that id places the next nodes inside it. A parent
    // of nullopt means the top level.
    auto a = store.newFolder("A", std::nullopt);
    store.insert(Bookmark::link("a1", "https://a1.example/"), a.id);
    auto b = store.newFolder("B", a.id);
    store.insert(Bookmark::link("b1", "https://b1.example/"), b.id);
    store.newFolder("C", b.id);
    store.add("https://x.example/", "x");
    store.newFolder("D", std::nullopt);
    // This assertion needs a void function and on failure leaves only this helper, not the test
    // that called it.
    ASSERT_EQ(outline(store.roots()), "A[a1 B[b1 C[]]] x D[]");
  }
};

}  // namespace

TEST_F(BookmarksFixture, QueriesWalkTheWholeTree) {
  sampleTree();
  // A copy, so the odd node never enters the store. It counts as a bookmark but allURLs leaves it
  // out, as its address cannot be opened.
  auto withOdd = store.roots();
  withOdd.push_back(Bookmark{Bookmark::newID(), "odd", "not a url", std::nullopt, std::nullopt});
  EXPECT_EQ(Bookmarks::count(withOdd), 4u);  // a1, b1, x, odd; never folders
  EXPECT_EQ(Bookmarks::allURLs(withOdd),
            (std::vector<std::string>{"https://a1.example/", "https://b1.example/", "https://x.example/"}));
  std::vector<std::pair<std::string, int>> folders;
  for (const auto& f : Bookmarks::folders(store.roots())) folders.emplace_back(f.title, f.depth);
  EXPECT_EQ(folders, (std::vector<std::pair<std::string, int>>{{"A", 0}, {"B", 1}, {"C", 2}, {"D", 0}}));
  // The second argument is the depth given to the top level, so A reports 3 instead of 0.
  EXPECT_EQ(Bookmarks::folders(store.roots(), 3).front().depth, 3);
  EXPECT_TRUE(Bookmarks::contains("https://b1.example/", store.roots()));
  EXPECT_FALSE(Bookmarks::contains("https://b1.example", store.roots()));  // compared as text
  auto a = *Bookmarks::find(id("A"), store.roots());
  // A folder holds itself as well as nodes at any depth below it; a move relies on the same
  // relation being refused.
  EXPECT_TRUE(Bookmarks::holds(id("A"), a));
  EXPECT_TRUE(Bookmarks::holds(id("C"), a));
  EXPECT_FALSE(Bookmarks::holds(id("x"), a));
  EXPECT_FALSE(Bookmarks::find(Bookmark::newID(), store.roots()));
}

TEST_F(BookmarksFixture, AddingAppendsOnceAndKeepsBlankTitles) {
  EXPECT_EQ(store.add("https://www.example.com/news", ""), Bookmarks::AddResult::added);
  EXPECT_EQ(store.add("https://two.example/", "  "), Bookmarks::AddResult::added);
  // The empty title became the short title and the two blanks were kept: the three spaces at the
  // end are one separator and that title.
  EXPECT_EQ(outline(store.roots()), "example.com/news   ");
  EXPECT_EQ(notices, 2);
  auto folder = store.newFolder("F", std::nullopt);
  store.insert(Bookmark::link("deep", "https://deep.example/"), folder.id);
  settle();
  // The duplicate is found inside a folder, not just at the top level, and the new title is not
  // applied to the one already there.
  EXPECT_EQ(store.add("https://deep.example/", "again"), Bookmarks::AddResult::alreadyKept);
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(written());
}

TEST_F(BookmarksFixture, AddressesThatMayNotBeOpenedAreRefused) {
  sampleTree();
  auto before = store.roots();
  settle();
  const char* refused[] = {"javascript:alert(1)", "data:text/html,x", "chrome://settings", "about:config", "nonsense"};
  for (const char* url : refused) {
    EXPECT_EQ(store.add(url, "t"), Bookmarks::AddResult::refused) << url;
    EXPECT_FALSE(store.insert(Bookmark{Bookmark::newID(), "t", url, std::nullopt, std::nullopt}, std::nullopt)) << url;
    // A refused address takes the new title down with it. Were the title applied alone, id("a1")
    // would find nothing in the next round.
    EXPECT_FALSE(store.update(id("a1"), "renamed", std::string(url))) << url;
  }
  EXPECT_EQ(store.roots(), before);
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(written());
}

TEST_F(BookmarksFixture, InsertKeepsOnlyOpenableLinksAndGivesEveryNodeAnId) {
  // The folder's lower-case id is valid and is kept in upper case, while the empty and "junk" ids
  // of its children are not. The script link is dropped without refusing the folder around it.
  Bookmark folder{"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "From an extension", std::nullopt,
                  std::vector<Bookmark>{Bookmark{"", "bad", "javascript:void(0)", std::nullopt, std::nullopt},
                                        Bookmark{"junk", "good", "https://good.example/", std::nullopt, std::nullopt}},
                  std::nullopt};
  auto kept = store.insert(folder, std::nullopt);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->id, "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
  EXPECT_EQ(outline(store.roots()), "From an extension[good]");
  // The returned node is the one stored, with its corrected ids and filtered children, not the one
  // passed in.
  EXPECT_EQ(store.roots()[0], *kept);
  const auto& good = (*store.roots()[0].children)[0];
  EXPECT_EQ(Bookmark::canonicalID(good.id), good.id);
  // an extension speaking lower case still finds the folder
  store.insert(Bookmark::link("more", "https://more.example/"), "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
  EXPECT_EQ(outline(store.roots()), "From an extension[good more]");
  // and the file reads back
  auto text = written();
  ASSERT_TRUE(text);
  // An empty optional never equals a plain value, so this also fails when the text cannot be
  // decoded.
  EXPECT_EQ(Bookmark::decode(nlohmann::json::parse(*text)), store.roots());
}

TEST_F(BookmarksFixture, NewFoldersAreTrimmedNamedAndPlaced) {
  sampleTree();
  struct Case {
    std::string name;
    std::optional<std::string> parent;
    std::string expected;
  };
  // Trimming covers tabs, line ends and the no-break space; a name with nothing left becomes "New
  // Folder". A parent that is a link or is unknown does not refuse the folder but puts it at the
  // top level.
  const Case cases[] = {
      {" \t\n ", std::nullopt, "A[a1 B[b1 C[]]] x D[] New Folder[]"},
      {"\u00a0 Work \r\n", id("D"), "A[a1 B[b1 C[]]] x D[Work[]]"},
      {"Deep", id("C"), "A[a1 B[b1 C[Deep[]]]] x D[]"},
      {"OnALink", id("x"), "A[a1 B[b1 C[]]] x D[] OnALink[]"},
      {"Unknown", Bookmark::newID(), "A[a1 B[b1 C[]]] x D[] Unknown[]"},
  };
  auto start = store.roots();
  for (const auto& c : cases) {
    // The saved tree keeps its ids, so the parents looked up when the table was built stay valid
    // in each round.
    store.roots.set(start);
    auto made = store.newFolder(c.name, c.parent);
    EXPECT_EQ(outline(store.roots()), c.expected) << c.name;
    EXPECT_TRUE(made.children && made.children->empty());
    EXPECT_FALSE(made.url);
  }
  store.roots.set({});
  store.newFolder("  ", std::nullopt);
  auto text = written();
  ASSERT_TRUE(text);
  auto json = nlohmann::json::parse(*text);
  EXPECT_EQ(json[0]["title"], "New Folder");
  // An empty folder must write its empty list, not leave the key out, and must have no url key.
  EXPECT_EQ(json[0]["children"], nlohmann::json::array());
  EXPECT_FALSE(json[0].contains("url"));
}

TEST_F(BookmarksFixture, RemovingTakesTheSubtreeAndAnUnknownIdStillRewrites) {
  sampleTree();
  store.remove(id("B"));
  EXPECT_EQ(outline(store.roots()), "A[a1] x D[]");
  EXPECT_EQ(Bookmarks::count(store.roots()), 2u);
  // Clears the file and the count, so what is seen below can come only from removing the unknown
  // id.
  settle();
  auto before = store.roots();
  store.remove(Bookmark::newID());
  EXPECT_EQ(store.roots(), before);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(written(), Bookmark::encode(before));
}

TEST_F(BookmarksFixture, MovesAppendOrChangeNothing) {
  sampleTree();
  struct Case {
    std::string what;
    std::optional<std::string> into;  // a title, "?" for an unknown id, none for the top level
    std::string expected;             // empty: nothing changes
  };
  // A folder cannot go into itself or anything below it, as that would cut it off from the tree. A
  // target that is a link or unknown is refused, unlike in newFolder, which falls back to the top
  // level. A move within the same parent counts too: a1 into A goes behind B.
  const Case cases[] = {
      {"A", "A", ""},
      {"A", "B", ""},
      {"A", "C", ""},
      {"B", "C", ""},
      {"x", "a1", ""},
      {"x", "?", ""},
      {"?", "D", ""},
      {"x", "D", "A[a1 B[b1 C[]]] D[x]"},
      {"b1", std::nullopt, "A[a1 B[C[]]] x D[] b1"},
      {"a1", "A", "A[B[b1 C[]] a1] x D[]"},
      {"A", std::nullopt, "x D[] A[a1 B[b1 C[]]]"},
      {"B", "D", "A[a1] x D[B[b1 C[]]]"},
      {"C", "A", "A[a1 B[b1] C[]] x D[]"},
  };
  const auto start = store.roots();
  for (const auto& c : cases) {
    store.roots.set(start);
    // Settling after the reset keeps its notice, and any write it causes, out of what the move is
    // judged by.
    settle();
    // "?" makes a new id on each call, which no node in the tree has.
    auto resolve = [&](const std::string& title) { return title == "?" ? Bookmark::newID() : id(title); };
    std::optional<std::string> target;
    if (c.into) target = resolve(*c.into);
    bool moved = store.move(resolve(c.what), target);
    std::string label = c.what + " into " + c.into.value_or("top");
    if (c.expected.empty()) {
      EXPECT_FALSE(moved) << label;
      EXPECT_EQ(store.roots(), start) << label;
      EXPECT_EQ(notices, 0) << label;
      EXPECT_FALSE(written()) << label;
    } else {
      EXPECT_TRUE(moved) << label;
      EXPECT_EQ(outline(store.roots()), c.expected) << label;
      // The table is checked against the file as well, so a move that changed only the tree in
      // memory would fail here.
      EXPECT_EQ(written(), Bookmark::encode(store.roots())) << label;
    }
  }
}

TEST_F(BookmarksFixture, MovingKeepsTheNodeItself) {
  sampleTree();
  auto b = *Bookmarks::find(id("B"), store.roots());
  store.move(b.id, id("D"));
  // Compares whole nodes: the id and the subtree must come through the move, not be made anew.
  EXPECT_EQ(Bookmarks::find(b.id, store.roots()), b);
}

TEST_F(BookmarksFixture, UpdatingEditsTitlesAndOnlyLinksAddresses) {
  sampleTree();
  // A folder takes the new title and ignores the address, and the call still reports success.
  EXPECT_TRUE(store.update(id("D"), std::string("Renamed"), std::string("https://nowhere.example/")));
  auto d = *Bookmarks::find(id("Renamed"), store.roots());
  EXPECT_FALSE(d.url);
  EXPECT_TRUE(store.update(id("b1"), std::nullopt, std::string("https://moved.example/")));
  EXPECT_EQ(Bookmarks::find(id("b1"), store.roots())->url, "https://moved.example/");
  // Titles are not trimmed here, in contrast to the names given to newFolder.
  EXPECT_TRUE(store.update(id("x"), std::string(" spaced "), std::nullopt));
  EXPECT_EQ(Bookmarks::find(id(" spaced "), store.roots())->url, "https://x.example/");
  settle();
  auto before = store.roots();
  // An unknown id is refused silently, where remove would still notify and write.
  EXPECT_FALSE(store.update(Bookmark::newID(), std::string("t"), std::nullopt));
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(written());
  // A known node with nothing to change still counts as an edit: true, one notice and a fresh
  // file.
  EXPECT_TRUE(store.update(id("a1"), std::nullopt, std::nullopt));
  EXPECT_EQ(store.roots(), before);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(written(), Bookmark::encode(before));
}

TEST_F(BookmarksFixture, TheFirstImportIntoAnEmptyStoreBecomesTheTopLevelAndTheNextReplacesIt) {
  std::vector<Bookmark> first{Bookmark::link("one", "https://one.example/"),
                              Bookmark::folder("Bar", {Bookmark::link("two", "https://two.example/")})};
  // With nothing in the store there is no wrapping "Chrome" folder; the nodes stand at the top and
  // each carries the marker itself.
  auto kept = store.merge(first, "Chrome");
  EXPECT_EQ(outline(store.roots()), "one Bar[two]");
  EXPECT_EQ(Bookmarks::count(kept), 2u);
  for (const auto& node : store.roots()) EXPECT_EQ(node.importedFrom, "Chrome");
  std::vector<Bookmark> second{Bookmark::link("one", "https://one.example/"),
                               Bookmark::link("three", "https://three.example/")};
  // All top-level nodes bear the Chrome marker, so all are replaced, and the new ones again stand
  // at the top without a folder.
  store.merge(second, "Chrome");
  EXPECT_EQ(outline(store.roots()), "one three");
  // the marker reaches the file; readers that do not know it skip it
  auto text = written();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("importedFrom":"Chrome")"), std::string::npos);
  EXPECT_EQ(Bookmark::decode(nlohmann::json::parse(*text)), store.roots());
}

TEST_F(BookmarksFixture, AnImportNeverReplacesThePersonsOwnFolderOfTheSameName) {
  store.add("https://mine.example/", "mine");
  store.newFolder("Chrome", std::nullopt);
  store.insert(Bookmark::link("kept", "https://kept.example/"), id("Chrome"));
  // The store already has content, so the import goes into a new folder named after its source.
  // The marker, not the title, tells it from the folder made by hand.
  store.merge({Bookmark::link("i1", "https://i1.example/")}, "Chrome");
  store.add("https://later.example/", "later");
  EXPECT_EQ(outline(store.roots()), "mine Chrome[kept] Chrome[i1] later");
  // Replacing means removing the marked folder and appending a new one, so it moves behind "later"
  // instead of keeping its place.
  store.merge({Bookmark::link("i2", "https://i2.example/")}, "Chrome");
  EXPECT_EQ(outline(store.roots()), "mine Chrome[kept] later Chrome[i2]");
  // Another source has its own marker and leaves the Chrome import alone.
  store.merge({Bookmark::link("e1", "https://e1.example/")}, "Edge");
  EXPECT_EQ(outline(store.roots()), "mine Chrome[kept] later Chrome[i2] Edge[e1]");
  EXPECT_FALSE(store.roots()[1].importedFrom);
  EXPECT_EQ(store.roots()[3].importedFrom, "Chrome");
}

TEST_F(BookmarksFixture, ImportsDropUnopenableLinksAndAnEmptyImportChangesNothing) {
  store.add("https://mine.example/", "mine");
  settle();
  EXPECT_TRUE(store.merge({}, "Chrome").empty());
  // An import whose links are all dropped counts as empty: no folder, notice or write.
  EXPECT_TRUE(store.merge({Bookmark::link("evil", "javascript:alert(document.cookie)")}, "Chrome").empty());
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(written());
  auto kept = store.merge({Bookmark::link("evil", "javascript:alert(1)"),
                           Bookmark::folder("F", {Bookmark::link("data", "data:text/html,hi"),
                                                  Bookmark::link("ok", "https://ok.example/")})},
                          "Chrome");
  // The result holds the filtered nodes without the wrapping folder, which appears only in the
  // tree.
  EXPECT_EQ(outline(kept), "F[ok]");
  EXPECT_EQ(outline(store.roots()), "mine Chrome[F[ok]]");
  EXPECT_EQ(Bookmarks::allURLs(kept), std::vector<std::string>{"https://ok.example/"});
}

TEST_F(BookmarksFixture, RapidChangesLeaveTheFileHoldingTheLastTree) {
  auto folder = store.newFolder("F", std::nullopt);
  for (int i = 0; i < 100; ++i) {
    std::string url = "https://site" + std::to_string(i) + ".example/";
    store.add(url, "s" + std::to_string(i));
    // Each address is new, so the link just added is last at the top level. Every third one goes
    // into the folder.
    if (i % 3 == 0) store.move(store.roots().back().id, folder.id);
    if (i % 7 == 0) store.update(folder.id, "F" + std::to_string(i), std::nullopt);
    // The last top-level node need not be the newest link: at 27, s27 has just moved into the
    // folder, so s26 is the one removed.
    if (i % 11 == 5) store.remove(store.roots().back().id);
  }
  auto text = written();
  ASSERT_TRUE(text);
  // About a hundred and fifty writes may have been queued by now; whatever the queue does with
  // them, the last tree must win.
  EXPECT_EQ(*text, Bookmark::encode(store.roots()));
  Bookmarks reread{file};
  reread.load();
  EXPECT_EQ(reread.roots(), store.roots());
}

TEST_F(BookmarksFixture, LoadingReadsTheTreeOnceAndAMissingFileLeavesItEmpty) {
  // A missing file is a normal first start: no notice, and no empty file is created.
  store.load();
  EXPECT_TRUE(store.roots().empty());
  EXPECT_EQ(notices, 0);
  EXPECT_FALSE(written());
  ASSERT_TRUE(AtomicFile::write(
      file, R"([{"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","title":"Bare"},)"
            R"({"id":"11111111-2222-4333-8444-555555555555","title":"L","url":"https:\/\/l.example\/"}])"));
  Bookmarks loaded{file};
  int loadNotices = 0;
  // Connected before load, or the single notice for the whole tree would be missed.
  loaded.roots.changed.connect([&](const auto&) { ++loadNotices; });
  loaded.load();
  EXPECT_EQ(loadNotices, 1);
  ASSERT_EQ(loaded.roots().size(), 2u);
  EXPECT_EQ(loaded.roots()[0].id, "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
  EXPECT_TRUE(loaded.roots()[0].isFolder());  // neither "url" nor "children": an empty folder
  EXPECT_FALSE(loaded.roots()[0].children);
  // Inserting into a node without a child list has to create the list first.
  loaded.insert(Bookmark::link("in", "https://in.example/"), loaded.roots()[0].id);
  EXPECT_EQ(outline(loaded.roots()), "Bare[in] L");
}

TEST_F(BookmarksFixture, AnUndecodableFileIsSetAsideBeforeAnythingIsWritten) {
  // Three are valid JSON of the wrong shape, the last is not JSON at all; both ways of failing
  // must end in the same result.
  const std::string bad[] = {
      R"([{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}])",  // no title
      R"([{"id":"nope","title":"T"}])",
      R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","title":"T"})",
      "[{not json",
  };
  for (const auto& text : bad) {
    // Clears the set-aside file of the round before, so exactly one can be expected below.
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
    ASSERT_TRUE(AtomicFile::write(file, text));
    Bookmarks fresh{file};
    fresh.load();
    EXPECT_TRUE(fresh.roots().empty()) << text;
    // The file is already out of the way when load returns, so the write that follows add cannot
    // overwrite its contents.
    EXPECT_FALSE(fs::exists(file)) << text;
    fresh.add("https://new.example/", "new");
    WriteQueue::shared().flush();
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().find("unreadable") != std::string::npos) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u) << text;
    EXPECT_EQ(AtomicFile::read(aside[0]), text);
    EXPECT_EQ(AtomicFile::read(file), Bookmark::encode(fresh.roots())) << text;
  }
}

TEST_F(BookmarksFixture, AFailedWriteIsToldAsTheBookmarksStore) {
  // The record of failures is shared by the whole process, so it is emptied before the test and
  // again after it.
  WriteFailures::shared().forget();
  // A plain file stands where the path needs a folder, so the write fails whatever rights the test
  // runs with.
  ASSERT_TRUE(AtomicFile::write(dir / "blocker", "a file where a folder should be"));
  Bookmarks blocked{dir / "blocker" / "bookmarks.json"};
  blocked.add("https://x.example/", "x");
  // The write fails on the queue, not inside add, so the failure can be asked for only once the
  // queue is idle.
  WriteQueue::shared().flush();
  auto failure = WriteFailures::shared().last();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->store, Store::bookmarks);
  EXPECT_EQ(failure->file, dir / "blocker" / "bookmarks.json");
  EXPECT_EQ(blocked.roots().size(), 1u);  // the tree in memory stays
  WriteFailures::shared().forget();
}
