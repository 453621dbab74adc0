/*
 * Covers the value type of a bookmark tree: how nodes are made, which addresses may be opened, and
 * how a tree becomes JSON text and comes back. Expected nodes are mostly built field by field, in
 * the order id, title, url, children, importedFrom. Encoding is pinned to the exact text, while
 * reading accepts other key orders, unknown keys and lower-case ids, yet gives up on the whole
 * tree when a node breaks the format. The two directions meet in the round-trip test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "places/Bookmark.h"

using namespace tolva;

namespace {

// Has letters, so it can show the change from lower to upper case; idB is digits only and reads
// the same either way.
const char* const idA = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
const char* const idB = "11111111-2222-4333-8444-555555555555";

// Unlike Bookmark::link, this takes a fixed id and leaves the title as given, so results can be
// compared with a literal.
Bookmark link(const char* id, const char* title, const char* url) {
  return Bookmark{id, title, url, std::nullopt, std::nullopt};
}

// The parser throws on text that is not JSON, so an empty result here comes from decode refusing
// the shape of valid JSON.
std::optional<std::vector<Bookmark>> decodeText(const std::string& text) {
  return Bookmark::decode(nlohmann::json::parse(text));
}

}  // namespace

TEST(Bookmark, ALinkWithoutTitleTakesTheShortTitleButBlanksAreKept) {
  EXPECT_EQ(Bookmark::link("", "https://www.example.com/docs/").title, "example.com/docs/");
  EXPECT_EQ(Bookmark::link("   ", "https://www.example.com/").title, "   ");
  auto made = Bookmark::link("Home", "https://example.com/");
  EXPECT_EQ(made.url, "https://example.com/");
  EXPECT_FALSE(made.children.has_value());
  EXPECT_FALSE(made.isFolder());
  auto folder = Bookmark::folder("  Work ", {});
  EXPECT_EQ(folder.title, "  Work ");
  ASSERT_TRUE(folder.children.has_value());
  EXPECT_TRUE(folder.children->empty());
  EXPECT_TRUE(folder.isFolder());
}

TEST(Bookmark, FreshIdsAreDistinctUpperCaseUUIDs) {
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    auto id = Bookmark::link("t", "https://example.com/").id;
    // canonicalID leaves an id alone only when it is already in canonical form, so equality checks
    // the form of the fresh id.
    EXPECT_EQ(Bookmark::canonicalID(id), id);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 50u);
  EXPECT_EQ(Bookmark::canonicalID("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), idA);
  EXPECT_EQ(Bookmark::canonicalID("not-a-uuid"), "");
  // The right 32 hex digits without hyphens are still refused, and refusal is an empty string.
  EXPECT_EQ(Bookmark::canonicalID("0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d"), "");
}

TEST(Bookmark, OnlyAddressesATypedAddressMayHaveAreOpenable) {
  // Scheme case does not matter, "about" is allowed for the blank page but not for "config", and
  // an address with no host fails. White space and control characters are not trimmed away first:
  // they make the address unopenable wherever they stand.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a?b#c", true},
      {"http://localhost:8080/", true},
      {"HTTPS://Example.com/", true},
      {"file:///home/me/page.html", true},
      {"about:blank", true},
      {"ABOUT:BLANK", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(document.cookie)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"about:config", false},
      {"ftp://example.com/", false},
      {"chrome://settings", false},
      {"vbscript:msgbox", false},
      {"https://", false},
      {"example.com", false},
      {"", false},
      {"http://exa mple.com/", false},
      {"java\nscript:alert(1)", false},
      {"\tjavascript:alert(1)", false},
      {" https://a.example/", false},
      {"https://a.example/\r\n", false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(Bookmark::openable(url), openable) << url;
}

TEST(Bookmark, EncodesCompactlyWithSlashesEscapedAndOnlyPresentKeys) {
  Bookmark folder{idB, "Work", std::nullopt, std::vector<Bookmark>{}, std::nullopt};
  std::vector<Bookmark> roots{link(idA, "A \"quoted\" \\/ title", "https://a.example/x/y"), folder};
  // Keys come in a fixed order and an absent optional writes no key, yet an empty child list does.
  // Each slash gains a backslash and each backslash is doubled, so the title's \/ is written as
  // \\\/.
  EXPECT_EQ(Bookmark::encode(roots),
            std::string(R"([{"id":")") + idA +
                R"(","title":"A \"quoted\" \\\/ title","url":"https:\/\/a.example\/x\/y"},{"id":")" + idB +
                R"(","title":"Work","children":[]}])");
  EXPECT_EQ(Bookmark::encode({}), "[]");
  Bookmark marked = folder;
  marked.importedFrom = "Chromium/Beta";
  EXPECT_EQ(Bookmark::encode({marked}), std::string(R"([{"id":")") + idB +
                                            R"(","title":"Work","children":[],"importedFrom":"Chromium\/Beta"}])");
}

TEST(Bookmark, WhatIsWrittenReadsBackTheSame) {
  Bookmark inner{idB, "Ünïcödé ✓ \n\t tab", std::nullopt, std::vector<Bookmark>{link(idA, "/\\/", "file:///a/b")},
                 "Chrome"};
  // A link that also has a child list, and below a node with neither field, are unusual shapes
  // that must survive unchanged instead of being tidied into a link or folder.
  Bookmark linkWithChildren = link(idA, "odd", "https://odd.example/");
  linkWithChildren.children = std::vector<Bookmark>{};
  std::vector<Bookmark> roots{inner, linkWithChildren, Bookmark{idB, "bare", std::nullopt, std::nullopt, std::nullopt}};
  auto back = decodeText(Bookmark::encode(roots));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, roots);
}

TEST(Bookmark, TextThatIsNotUtf8IsReplacedRatherThanLosingTheTree) {
  // The byte 0xFF never occurs in UTF-8, and the JSON library's default is to throw on it when
  // writing. The expected title holds U+FFFD, three bytes, in its place.
  std::string text = Bookmark::encode({link(idA, "bad \xff byte", "https://example.com/")});
  auto back = decodeText(text);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].title, "bad \xEF\xBF\xBD byte");
}

TEST(Bookmark, ReadsWhatTheFormatAllows) {
  struct Case {
    std::string text;
    std::vector<Bookmark> expected;
  };
  const std::string lower = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  // A null url or children reads as absent, whereas an empty list stays an empty list; the
  // expected values keep the two apart.
  const Case cases[] = {
      {"[]", {}},
      {R"([{"id":")" + lower + R"(","title":"T","url":"https:\/\/x.example\/"}])",
       {link(idA, "T", "https://x.example/")}},
      {R"([{"title":"T","id":")" + std::string(idA) + R"(","url":null,"children":null}])",
       {Bookmark{idA, "T", std::nullopt, std::nullopt, std::nullopt}}},
      {R"([{"id":")" + std::string(idA) + R"(","title":"F","children":[],"colour":3,"extra":{"a":[1]}}])",
       {Bookmark{idA, "F", std::nullopt, std::vector<Bookmark>{}, std::nullopt}}},
      // our marker of another kind is not worth losing the tree over
      {R"([{"id":")" + std::string(idA) + R"(","title":"F","importedFrom":7}])",
       {Bookmark{idA, "F", std::nullopt, std::nullopt, std::nullopt}}},
  };
  for (const auto& c : cases) {
    auto decoded = decodeText(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(*decoded, c.expected) << c.text;
  }
}

TEST(Bookmark, AnyMalformedNodeMakesTheWholeFileUnreadable) {
  const std::string id = idA;
  // A sound node placed before the broken one, to show that good neighbours do not rescue the
  // list.
  const std::string good = R"({"id":")" + id + R"(","title":"ok","url":"https://ok.example/"})";
  // Needed are an outer list, a valid id and a text title; url and children may be missing but not
  // of another type. In the nested case the node lacking an id sits three levels down, so its
  // failure must pass up through two parents.
  const std::string cases[] = {
      R"({"roots":[]})",
      R"("text")",
      "[" + good + ",1]",
      "[" + good + R"(,{"title":"no id"}])",
      "[" + good + R"(,{"id":")" + id + R"("}])",
      R"([{"id":"not-a-uuid","title":"T"}])",
      R"([{"id":")" + id + R"(","title":5}])",
      R"([{"id":")" + id + R"(","title":"T","url":5}])",
      R"([{"id":")" + id + R"(","title":"T","children":{}}])",
      R"([{"id":")" + id + R"(","title":"T","children":[{"id":")" + id + R"(","title":"deep","children":[{"title":"x"}]}]}])",
      R"([{"id":null,"title":"T"}])",
  };
  for (const auto& text : cases) EXPECT_FALSE(decodeText(text)) << text;
}
