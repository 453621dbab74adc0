/*
 * Exercises a per-site store of hidden page elements: changes in memory, the delayed save, the
 * style sheet built from them and reading the file back. Changes made through add, remove and undo
 * show at once, while the file follows after saveDelay on the hand-driven clock. The store gets
 * its writer as an argument, so the tests can record each text and count the writes. Reopening
 * builds a new store on the same path, which is how the tests see what the file alone preserves.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "core/AtomicFile.h"
#include "core/ManualClock.h"
#include "shield/HiddenElementStore.h"

namespace tolva {
namespace {

// The store with a hand-driven clock and a writer that keeps what would be written.
struct Store {
  // The store is declared last, so it is destroyed while the clock and the written texts, which it
  // reaches by reference, still exist.
  test::TempDir dir;
  std::filesystem::path file = dir / "hidden.json";
  ManualClock clock;
  std::vector<std::string> written;
  std::unique_ptr<HiddenElementStore> curtain;

  Store() { open(); }
  // Replaces the store with one that starts from the file. Changes still waiting for the delay are
  // not in that file yet, so a test has to advance the clock past saveDelay before it reopens.
  void open() {
    curtain = std::make_unique<HiddenElementStore>(file, clock, [this](const std::filesystem::path& path, auto encode) {
      // The writer receives a function and calls it here, so the text is made at the moment of
      // writing. It goes to the list and to the disk, which lets a later open() read it.
      written.push_back(encode());
      AtomicFile::write(path, written.back());
    });
  }
  // Needs at least one finished write, as back() on an empty vector is undefined.
  nlohmann::json lastFile() const { return nlohmann::json::parse(written.back()); }
};

TEST(HiddenElementStore, ChangesOfASiteAndWhatReachesTheFile) {
  // Each row: the steps on site "a.example", then its selectors, whether a write follows, and whether
  // the site is still in the file.
  struct Row {
    const char* name;
    std::function<void(HiddenElementStore&)> steps;
    std::vector<std::string> selectors;
    bool writes;
    bool inFile;
  };
  const std::string a = "a.example";
  std::vector<Row> rows = {
      {"one hide", [&](HiddenElementStore& c) { c.add("#ad", "Ad", "300×250 · top right", a); }, {"#ad"}, true, true},
      {"same selector twice keeps the first",
       [&](HiddenElementStore& c) {
         c.add("#ad", "First", std::nullopt, a);
         c.add("#ad", "Second", "x", a);
       },
       {"#ad"}, true, true},
      {"undo of the last element removes the site",
       [&](HiddenElementStore& c) {
         c.add("#ad", "Ad", "", a);
         // undo() hands back the element it took away, and gives an empty result when the site has
         // none.
         EXPECT_EQ(c.undo(a)->selector, "#ad");
       },
       {}, true, false},
      {"remove of the last element removes the site",
       [&](HiddenElementStore& c) {
         c.add("#ad", "Ad", "", a);
         // Label and note differ from the element that was added, so the match goes by selector
         // and site.
         c.remove(HiddenElement{"#ad", "", std::nullopt, 0}, a);
       },
       {}, true, false},
      {"undo on a site without elements", [&](HiddenElementStore& c) { EXPECT_FALSE(c.undo(a)); }, {}, false, false},
      {"three quick changes",
       [&](HiddenElementStore& c) {
         c.add(".a", "A", "", a);
         c.add(".b", "B", "", a);
         c.add(".c", "C", "", a);
       },
       {".a", ".b", ".c"}, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new store for each row, with its own folder and clock, keeps the write counts independent.
    Store store;
    row.steps(*store.curtain);
    std::vector<std::string> selectors;
    for (const auto& veil : store.curtain->veils(a)) selectors.push_back(veil.selector);
    EXPECT_EQ(selectors, row.selectors);
    EXPECT_EQ(store.curtain->sites().count(a) == 1, row.inFile);
    // Just before the delay ends nothing may be written, and 0.01 s after it exactly one write is
    // there. The steps all happen at the same clock time, so three adds share that one write.
    store.clock.advance(HiddenElementStore::saveDelay - 0.01);
    EXPECT_TRUE(store.written.empty());
    store.clock.advance(0.02);
    // Adding an element and undoing it still causes a write, although the store ends as it began.
    // An undo that found nothing causes none.
    ASSERT_EQ(store.written.size(), row.writes ? 1u : 0u);
    if (!row.writes) continue;
    auto file = store.lastFile();
    EXPECT_EQ(file.contains(a), row.inFile);
    if (row.inFile) EXPECT_EQ(file[a].size(), row.selectors.size());
  }
}

TEST(HiddenElementStore, FirstHideOfASelectorWinsAndSitesAreSeparate) {
  Store store;
  auto& c = *store.curtain;
  c.add("#ad", "First", std::nullopt, "a.example");
  // The clock moves so that the dates of the two hides would differ.
  store.clock.advance(5);
  c.add("#ad", "Second", "note", "a.example");
  c.add("#ad", "Other", std::nullopt, "b.example");
  auto a = c.veils("a.example");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].label, "First");
  EXPECT_FALSE(a[0].note);
  // The date is that of the first hide, 5 s before now and counted from the reference date. The
  // small tolerance allows for floating-point rounding.
  EXPECT_NEAR(a[0].date, store.clock.wallNow() - 5 - referenceDateOffset, 1e-6);
  EXPECT_EQ(c.veils("b.example").at(0).label, "Other");
  EXPECT_TRUE(c.veils(std::nullopt).empty());
}

// Each selector becomes its own rule, joined by newlines with none at the end. An unknown site and
// no site at all both give an empty string.
TEST(HiddenElementStore, StyleSheetLeavesOutOneSelector) {
  Store store;
  auto& c = *store.curtain;
  for (const char* s : {".a", ".b", ".c"}) c.add(s, s, std::nullopt, "a.example");
  EXPECT_EQ(c.css("a.example"),
            ".a { display: none !important; }\n.b { display: none !important; }\n.c { display: none !important; }");
  EXPECT_EQ(c.css("a.example", std::string(".b")),
            ".a { display: none !important; }\n.c { display: none !important; }");
  EXPECT_EQ(c.css("nothing.example"), "");
  EXPECT_EQ(c.css(std::nullopt), "");
}

TEST(HiddenElementStore, RoundTripKeepsAbsentAndEmptyNotesAndAwkwardSelectors) {
  // Quotes, backticks, backslashes, closing tags and non-ASCII text in the notes must survive JSON
  // escaping. The raw literal really holds two backslashes, and each needs its own escape.
  const std::vector<std::string> selectors = {
      "#plain", "div[aria-label=\"a `quoted` $label\"]", R"(a[title="back\\slash"])", "p[data-x='</style><script>']",
      "span.${x}", "a[href=\"/path/\"]"};
  Store store;
  int i = 0;
  for (const auto& s : selectors) {
    std::optional<std::string> note;
    // The notes cycle by index: 0 and 3 have none, 1 and 4 an empty one, 2 and 5 a text. An absent
    // note leaves the member out of the file, while an empty one is stored as "", so the two stay
    // distinct.
    if (i % 3 == 1) note = "";
    if (i % 3 == 2) note = "20×10 · top left";
    store.curtain->add(s, "label " + s, note, "a.example");
    ++i;
  }
  store.clock.advance(1);
  ASSERT_EQ(store.written.size(), 1u);
  auto file = store.lastFile();
  EXPECT_FALSE(file["a.example"][0].contains("note"));
  EXPECT_EQ(file["a.example"][1]["note"], "");
  auto before = store.curtain->veils("a.example");
  store.open();
  EXPECT_EQ(store.curtain->veils("a.example"), before);
  EXPECT_FALSE(store.curtain->veils("a.example")[0].note.has_value());
  EXPECT_EQ(store.curtain->veils("a.example")[1].note, std::optional<std::string>(""));
}

TEST(HiddenElementStore, AFileThatDoesNotDecodeIsSetAsideNotOverwritten) {
  // In order: broken JSON, an array where an object is expected, an element without a label, and a
  // sound element next to one with a numeric selector. The last shows that one bad element rejects
  // the whole file instead of being skipped.
  const std::vector<std::string> bad = {
      "{not json", "[]", R"({"a.example": [{"selector": "#x", "date": 1}]})",
      R"({"a.example": [{"selector": "#x", "label": "X", "date": 1}, {"selector": 5, "label": "Y", "date": 2}]})"};
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    Store store;
    AtomicFile::write(store.file, text);
    // The constructor already opened a store before the file existed, so it takes a second open to
    // read the bad text.
    store.open();
    EXPECT_TRUE(store.curtain->sites().empty());
    bool keptAside = false;
    // The test does not fix the name of the saved copy; a different entry in the folder with the
    // same text is enough.
    for (const auto& entry : std::filesystem::directory_iterator(store.dir.path()))
      if (entry.path() != store.file && AtomicFile::read(entry.path()) == text) keptAside = true;
    EXPECT_TRUE(keptAside);
    store.curtain->add("#new", "New", std::nullopt, "b.example");
    store.clock.advance(1);
    // One site, since the new file holds the new hide and nothing salvaged from the bad text.
    EXPECT_EQ(store.lastFile().size(), 1u);
  }
}

TEST(HiddenElementStore, UnknownMembersAreIgnoredAndEmptySitesDropped) {
  // An extra member is tolerated, unlike the missing label rejected above. A missing note comes
  // back as absent, and the date keeps its fraction.
  auto sites = HiddenElementStore::decode(
      R"({"a.example": [{"selector": "#x", "label": "X", "date": 3.5, "extra": true}], "b.example": []})");
  ASSERT_TRUE(sites);
  EXPECT_EQ(sites->size(), 1u);
  EXPECT_EQ(sites->at("a.example").at(0), (HiddenElement{"#x", "X", std::nullopt, 3.5}));
}

}  // namespace
}  // namespace tolva
