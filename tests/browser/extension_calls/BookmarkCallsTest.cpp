// chrome.bookmarks on the browser's own bookmark tree: Chrome's shape around it, the readers' answers,
// and changes made through the store, which saves them and keeps every node's id.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "browser/extension_calls/BookmarkCalls.h"
#include "core/WriteQueue.h"
#include "places/Bookmarks.h"

namespace tolva {
namespace {

using nlohmann::json;

// Used to hand over an id in the wrong case. The readers then find nothing, while update and
// create's parentId still find the node. The unsigned char parameter matters because tolower is
// undefined for negative values.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Every test gets its own directory and store. The six nodes are copies taken while the tree is
// built, so they don't follow later changes; a test that renames or moves a node has to say so in
// what it expects.
struct BookmarkCallsTest : ::testing::Test {
  test::TempDir dir;
  Bookmarks store{dir / "bookmarks.json"};
  Bookmark work, alpha, beta, gamma, delta, echo;

  // A destructor's body runs before its members are destroyed, so the queue is flushed while the
  // store and its directory still exist.
  ~BookmarkCallsTest() override { WriteQueue::shared().flush(); }

  // Work[Alpha Beta Gamma] Delta Echo
  void SetUp() override {
    // The second argument is the parent's id, and none means the top level. Insertion order gives
    // the indexes, so Work, Delta and Echo become 0, 1 and 2 under the bar.
    work = *store.insert(Bookmark::folder("Work", {}), std::nullopt);
    alpha = *store.insert(Bookmark::link("Alpha", "https://a.example/"), work.id);
    beta = *store.insert(Bookmark::link("Beta", "https://b.example/x"), work.id);
    gamma = *store.insert(Bookmark::link("Gamma", "https://c.example/"), work.id);
    delta = *store.insert(Bookmark::link("Delta", "https://d.example/"), std::nullopt);
    echo = *store.insert(Bookmark::link("Echo", "https://e.example/"), std::nullopt);
    // The copy from the first line was taken before the three links went in, so the folder is read
    // again.
    work = *Bookmarks::find(work.id, store.roots());
  }

  // {"value": ...} or {"error": ...}, as the shim gets it.
  json ask(const std::string& member, const json& args = json::array()) {
    // A text that no expected reply equals, so a callback that isn't called shows up as a
    // mismatch. The callback writes to this local, so the answer has to come before answer()
    // returns.
    json out = "no reply";
    BookmarkCalls::answer(store, "bookmarks." + member, args, [&](json value, std::optional<std::string> error) {
      out = error ? json{{"error", *error}} : json{{"value", value}};
    });
    return out;
  }

  // Dereferences the url, so it takes links and not folders. Parent and index are passed in
  // because they depend on where the node is at that moment.
  static json link(const Bookmark& node, const std::string& parent, int index) {
    return {{"id", node.id},     {"parentId", parent}, {"index", index},     {"title", node.title},
            {"url", *node.url},  {"dateAdded", 0},     {"syncing", false}};
  }
  // A folder differs from a link by having no url and by carrying dateGroupModified.
  static json folder(const Bookmark& node, const std::string& parent, int index) {
    return {{"id", node.id},      {"parentId", parent},       {"index", index},   {"title", node.title},
            {"dateAdded", 0},     {"dateGroupModified", 0},   {"syncing", false}};
  }
  json workTree() const {
    json out = folder(work, "1", 0);
    out["children"] = {link(alpha, work.id, 0), link(beta, work.id, 1), link(gamma, work.id, 2)};
    return out;
  }
  // Without children the key is left out altogether, which is how getChildren of "0" shows the
  // bar; an empty list would not compare equal.
  json bar(bool children) const {
    json out = {{"id", "1"}, {"parentId", "0"}, {"index", 0}, {"title", "Bookmarks"}, {"dateAdded", 0},
                {"folderType", "bookmarks-bar"}, {"syncing", false}};
    if (children) out["children"] = {workTree(), link(delta, "1", 1), link(echo, "1", 2)};
    return out;
  }
  // json::array is spelled out because a brace list holding a single value may be taken as that
  // value itself instead of a list of one.
  json root() const {
    return {{"id", "0"}, {"title", ""}, {"dateAdded", 0}, {"syncing", false}, {"children", json::array({bar(true)})}};
  }
  static json value(const json& v) { return {{"value", v}}; }
};

TEST_F(BookmarkCallsTest, ReadersAnswerTheTreeInChromesShape) {
  // Expected nodes with their parent and index, from which the flat replies below are put
  // together.
  const json w = folder(work, "1", 0), a = link(alpha, work.id, 0), b = link(beta, work.id, 1),
             g = link(gamma, work.id, 2), d = link(delta, "1", 1), e = link(echo, "1", 2);
  // The outer braces of args are the argument list, and a list of pairs that each start with a
  // text becomes an object. That is why the ids "0" and "1" are wrapped in json::array: as {{"0",
  // "1"}} they would turn into the object {"0": "1"}.
  struct Case {
    const char* member;
    json args;
    json reply;
  } cases[] = {
      {"getTree", json::array(), value(json::array({root()}))},
      {"getSubTree", {"0"}, value(json::array({root()}))},
      {"getSubTree", {"1"}, value(json::array({bar(true)}))},
      {"getSubTree", {work.id}, value(json::array({workTree()}))},
      {"getSubTree", {lower(work.id)}, value(json::array())},
      {"getSubTree", json::array(), value(json::array())},
      {"getChildren", json::array(), value(json::array({w, d, e}))},
      {"getChildren", {"0"}, value(json::array({bar(false)}))},
      {"getChildren", {work.id}, value(json::array({a, b, g}))},
      {"getChildren", {alpha.id}, value(json::array())},
      {"getChildren", {"unknown"}, value(json::array())},
      {"get", json::array({json::array({"0", "1"})}), value(json::array())},
      {"get", {{echo.id, "unknown", work.id}}, value(json::array({e, w}))},
      {"get", {delta.id}, value(json::array({d}))},
      {"get", {lower(delta.id)}, value(json::array())},
      {"getRecent", json::array(), value(json::array({e, d, g, b, a}))},
      {"getRecent", {2}, value(json::array({e, d}))},
      {"getRecent", {"2"}, value(json::array({e, d, g, b, a}))},
      {"getRecent", {-3}, value(json::array())},
      {"search", json::array({json::object()}), value(json::array({w, a, b, g, d, e}))},
      {"search", json::array(), value(json::array({w, a, b, g, d, e}))},
      {"search", {"WORK"}, value(json::array({w}))},
      {"search", {{{"query", "work"}, {"url", "https://a.example/"}}}, value(json::array())},
      {"search", {"gAMMA  c.example"}, value(json::array({g}))},
      {"search", {{{"url", "https://d.example/"}}}, value(json::array({d}))},
      {"search", {{{"url", "https://d.example"}}}, value(json::array())},
      {"search", {{{"title", "Beta"}}}, value(json::array({b}))},
      {"search", {{{"title", "beta"}}}, value(json::array())},
  };
  // Ids match exactly here. getRecent lists links newest first without the folder, ignores a count
  // given as text and answers nothing for -3. Search text ignores case and may match across title
  // and address, as "gAMMA  c.example" does, whereas a title or url field must match exactly, down
  // to the closing slash.
  for (const auto& c : cases) EXPECT_EQ(ask(c.member, c.args), c.reply) << c.member << " " << c.args.dump();
  EXPECT_EQ(ask("getTree", json::array()), ask("getSubTree", {"0"}));
}

TEST_F(BookmarkCallsTest, AnEmptyStoreIsTheBarWithNothingInIt) {
  // auto makes a copy of the list, so removing nodes from the store doesn't disturb the loop over
  // it.
  const auto top = store.roots();
  for (const auto& node : top) store.remove(node.id);
  ASSERT_TRUE(store.roots().empty());
  // bar(false) has no children key, but getTree still lists an empty one for a bar with nothing in
  // it.
  json emptyBar = bar(false);
  emptyBar["children"] = json::array();
  EXPECT_EQ(ask("getTree"), value(json::array({{{"id", "0"}, {"title", ""}, {"dateAdded", 0}, {"syncing", false},
                                    {"children", json::array({emptyBar})}}})));
  EXPECT_EQ(ask("getChildren"), value(json::array()));
  EXPECT_EQ(ask("getRecent"), value(json::array()));
}

// Each step sees what the ones before it did. Answers name a node where it really is afterwards.
TEST_F(BookmarkCallsTest, ChangesGoThroughTheStoreAndAnswerTheNodeWhereItLands) {
  // Shaped like an id but naming no node. Such an id is answered with null, while 5 or "not an id"
  // is an error.
  const std::string unknown = "00000000-0000-4000-8000-000000000000";
  const json noSuch = {{"error", BookmarkCalls::noSuchBookmark}}, notKept = {{"error", BookmarkCalls::notKept}};
  // Takes the node by value, so delta itself keeps the title it was inserted with.
  auto renamed = [](Bookmark node, const std::string& title) { node.title = title; return node; };
  // The order of the rows counts. Delta goes into Work as index 3, behind its three links. Moved
  // again with just an index of 0, it returns to the bar and lands last, at 2 behind Work and
  // Echo, so the index is not followed. Moving Work into itself or under its own link Alpha leaves
  // it in place.
  struct Step {
    const char* member;
    json args;
    json reply;  // null: checked by hand below
  } steps[] = {
      {"update", {delta.id, {{"title", "D2"}}}, value(link(renamed(delta, "D2"), "1", 1))},
      {"update", {lower(delta.id), {{"title", "D3"}}}, value(link(renamed(delta, "D3"), "1", 1))},
      {"update", {delta.id, {{"url", "not an address"}}}, notKept},
      {"update", {delta.id, {{"url", "javascript:alert(1)"}}}, notKept},
      {"update", {work.id, {{"url", "https://x.example/"}}}, value(folder(work, "1", 0))},
      {"update", {unknown, {{"title", "x"}}}, value(nullptr)},
      {"update", {5, {{"title", "x"}}}, noSuch},
      {"update", {"not an id"}, noSuch},
      {"update", json::array(), noSuch},
      {"move", {delta.id, {{"parentId", work.id}}}, value(link(renamed(delta, "D3"), work.id, 3))},
      {"move", {work.id, {{"parentId", alpha.id}}}, value(folder(work, "1", 0))},
      {"move", {work.id, {{"parentId", work.id}}}, value(folder(work, "1", 0))},
      {"move", {delta.id, {{"index", 0}}}, value(link(renamed(delta, "D3"), "1", 2))},
      {"move", {unknown, {{"parentId", work.id}}}, value(nullptr)},
      {"move", {"1"}, noSuch},
      {"remove", {unknown}, value(nullptr)},
      {"remove", {7}, noSuch},
      {"removeTree", {"nope"}, noSuch},
      {"create", {{{"url", "javascript:alert(1)"}, {"title", "x"}}}, notKept},
  };
  for (const auto& s : steps) EXPECT_EQ(ask(s.member, s.args), s.reply) << s.member << " " << s.args.dump();
  // Refusals and unknown ids left the tree as the steps above made it: Work[Alpha Beta Gamma] Echo Delta.
  ASSERT_EQ(store.roots().size(), 3u);
  // Read from the store and not from a reply: the title is that of the second update, and the two
  // refused addresses left the url alone.
  EXPECT_EQ(store.roots()[2].title, "D3");
  EXPECT_EQ(store.roots()[2].url, "https://d.example/");
  // Five are the links; the tree has six nodes, but the Work folder isn't counted.
  EXPECT_EQ(Bookmarks::count(store.roots()), 5u);

  EXPECT_EQ(ask("remove", {work.id}), value(nullptr));
  EXPECT_EQ(store.roots().size(), 2u) << "the folder goes with everything in it";
  EXPECT_FALSE(Bookmarks::find(alpha.id, store.roots()));
}

// Nodes are added at the end of their parent. The bar starts with three, so its indexes run on
// from 3, while "In" goes to Work as its fourth node, index 3, and doesn't move the bar's count:
// the row before it has 7 and the one after it 8. A link as parent, as in "Beside", means the bar.
// An empty url makes a folder, and a link without a title takes its address without the scheme.
TEST_F(BookmarkCallsTest, CreateMakesLinksAndFoldersWhereTheParentSays) {
  struct Case {
    json details;
    std::optional<std::string> url;  // none: a folder
    std::string title;
    std::string parent;  // where it lands
    int index;
  } cases[] = {
      {{{"title", "New"}, {"url", "https://n.example/"}}, "https://n.example/", "New", "1", 3},
      {{{"title", "Box"}}, std::nullopt, "Box", "1", 4},
      {{{"title", "Empty"}, {"url", ""}}, std::nullopt, "Empty", "1", 5},
      {{{"title", ""}}, std::nullopt, "", "1", 6},
      {{{"url", "https://n.example/page"}}, "https://n.example/page", "n.example/page", "1", 7},
      {{{"title", "In"}, {"url", "https://i.example/"}, {"parentId", lower(work.id)}}, "https://i.example/", "In", work.id, 3},
      {{{"title", "Top"}, {"url", "https://t.example/"}, {"parentId", "1"}}, "https://t.example/", "Top", "1", 8},
      {{{"title", "Beside"}, {"url", "https://s.example/"}, {"parentId", delta.id}}, "https://s.example/", "Beside", "1", 9},
      {json::array({1}), std::nullopt, "", "1", 10},
  };
  for (const auto& c : cases) {
    const json reply = ask("create", json::array({c.details}));
    // Has to stop the test on failure, since reading a missing key from the const reply below
    // would be undefined.
    ASSERT_TRUE(reply.contains("value")) << c.details.dump() << " " << reply.dump();
    const json& made = reply["value"];
    const std::string id = made.value("id", "");
    // Looked up in the store by the id just answered, which shows that the node was really added
    // and gives the id for the expected shape.
    const auto kept = Bookmarks::find(id, store.roots());
    ASSERT_TRUE(kept) << c.details.dump();
    EXPECT_EQ(kept->url, c.url) << c.details.dump();
    EXPECT_EQ(kept->title, c.title) << c.details.dump();
    EXPECT_EQ(made, (c.url ? link(*kept, c.parent, c.index) : folder(*kept, c.parent, c.index))) << c.details.dump();
    EXPECT_EQ(BookmarkCalls::locate(id, store.roots())->parentId, c.parent) << c.details.dump();
  }
}

}  // namespace
}  // namespace tolva
