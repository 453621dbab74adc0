#include <gtest/gtest.h>

#include <set>

#include "TempDir.h"
#include "core/ManualClock.h"
#include "places/History.h"
#include "places/InlineCompletion.h"
#include "places/KnownSites.h"

using namespace tolva;
using Kind = Suggestion::Kind;

TEST(Offers, NormalisedQuery) {
  const std::pair<const char*, const char*> cases[] = {
      {" HTTPS://WWW.Foo.com/a ", "foo.com/a"},
      {"\tWww.Example.COM", "example.com"},
      {"http://https://x.com", "https://x.com"},
      {"https://http://x.com", "x.com"},
      {"www.www.a.b", "www.a.b"},
      {"   ", ""},
      {"https://", ""},
      {"http://www.", ""},
      {"a.com\n", "a.com\n"},
      {"\u00a0Ä.com\u2003", "ä.com"},
      {"foo.com:8080/X?Y=1", "foo.com:8080/x?y=1"},
  };
  for (const auto& [text, query] : cases) EXPECT_EQ(History::normalize(text), query) << text;
}

TEST(Offers, PopularSiteScore) {
  struct Case {
    const char* host;
    const char* query;
    std::optional<double> score;
  };
  const Case cases[] = {
      {"github.com", "g", 6},      {"github.com", "git", 6}, {"github.com", "co", 3}, {"github.com", "c", 3},
      {"github.com", "h", std::nullopt}, {"github.com", "hu", 2}, {"mail.google.com", "goo", 3},
      {"mail.google.com", "gle", 2}, {"github.com", "", 6},     {"github.com", "gitlab", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(History::knownScore(c.host, c.query), c.score) << c.host << " " << c.query;
}

TEST(Offers, KnownSitesTable) {
  const auto& table = knownSites();
  ASSERT_EQ(table.size(), 47u);
  EXPECT_EQ(table.front().title, "Google");
  EXPECT_EQ(table.back().title, "Le Monde");
  std::set<std::string_view> hosts;
  for (const auto& site : table) {
    EXPECT_TRUE(hosts.insert(site.host).second) << site.host;
    EXPECT_EQ(site.host.find("www."), std::string_view::npos);
    EXPECT_EQ(site.host.find('/'), std::string_view::npos);
    for (char c : site.host) EXPECT_FALSE(c >= 'A' && c <= 'Z') << site.host;
  }
}

TEST(Offers, InlineCompletion) {
  const std::vector<Suggestion> offers{
      {"Ar open tab", "", "https://t/", Kind::open, "tab-1"},
      {"arbor.example", "Arbor", "https://arbor.example", Kind::visited, {}},
      {"arbor.example/deep", "", "https://arbor.example/deep", Kind::visited, {}},
      {"github.com", "GitHub", "https://github.com", Kind::known, {}},
      {"gi search", "Engine", "https://s/?q=gi", Kind::search, {}},
  };
  struct Case {
    const char* typed;
    bool afterDeletion;
    std::optional<std::string> ending;
  };
  const Case cases[] = {
      {"Ar", false, "bor.example"},
      {"ARBOR.EX", false, "ample"},
      {"a", false, std::nullopt},
      {"arbor.example", false, std::nullopt},  // the first match equals the typed text
      {"arb", true, std::nullopt},             // no completion right after a deletion
      {"gi", false, "thub.com"},
      {"gi s", false, std::nullopt},           // never from a search offer
      {"ar open", false, std::nullopt},        // never from an open tab
      {" ar", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(inlineCompletion(c.typed, offers, c.afterDeletion), c.ending) << c.typed;
  EXPECT_EQ(inlineCompletion("ar", {}), std::nullopt);
}

TEST(Offers, DuplicateRecordsMergeIntoTheLaterOne) {
  History::Visit early{"https://x/1", "x", "Early", 2, 100};
  History::Visit late{"https://x/2", "x", "Late", 3, 200};
  History::Visit same{"https://x/3", "x", "Same", 4, 200};
  auto merged = History::keyed({{"x", early}, {"x", late}, {"x", same}, {"y", early}});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged["x"].title, "Late");  // equal dates keep the earlier record
  EXPECT_EQ(merged["x"].url, "https://x/2");
  EXPECT_EQ(merged["x"].count, 9);
  EXPECT_EQ(merged["y"].count, 2);
}

namespace {

class Ranking : public ::testing::Test {
 protected:
  test::TempDir dir;
  ManualClock clock{1.8e9};
  History history{dir / "history.json", clock};
  double now() const { return clock.wallNow(); }
  std::vector<std::string> keys(const std::string& text, size_t limit = 10) {
    std::vector<std::string> out;
    for (const auto& s : history.suggestions(text, limit)) out.push_back(s.key);
    return out;
  }
};

}  // namespace

TEST_F(Ranking, VisitedPagesOutrankPopularSitesAndTiesGoToTheShorterKey) {
  history.absorb("https://gizmo.example/", "Gizmo", 1, now() - 400 * 86400);  // decayed to nearly nothing
  auto offers = history.suggestions("gi", 10);
  ASSERT_GE(offers.size(), 2u);
  EXPECT_EQ(offers[0].key, "gizmo.example");
  EXPECT_EQ(offers[0].kind, Kind::visited);
  // Popular sites scoring 6 follow, shorter hosts first, then table order.
  EXPECT_EQ(offers[1].key, "github.com");
  EXPECT_EQ(offers[1].kind, Kind::known);
  EXPECT_EQ(offers[1].url, "https://github.com");
  EXPECT_EQ(offers[1].title, "GitHub");
}

TEST_F(Ranking, FrequentRecentPagesCanOutrankARoot) {
  history.absorb("https://shop.example/cart", "Cart", 5, now());             // bonus 7: 12
  history.absorb("https://example.shop/", "Root", 1, now() - 60 * 86400);    // bonus 10 + root: about 11.6
  EXPECT_EQ(keys("sho", 2), (std::vector<std::string>{"shop.example/cart", "example.shop"}));
}

TEST_F(Ranking, RulesForOneCharacterPathsAndHiddenSites) {
  history.absorb("https://docs.example/reddit-guide", "About reddit", 3, now());
  // Text only in the path or title never offers an entry; the root entry is not created by an import.
  EXPECT_TRUE(std::find(keys("reddit-guide").begin(), keys("reddit-guide").end(), "docs.example/reddit-guide") ==
              keys("reddit-guide").end());
  // One character: start of key or of the part after the first "."; never containment.
  history.absorb("https://xq.example/", "", 1, now());
  history.absorb("https://aq.exq/", "", 1, now());
  auto one = keys("q");
  EXPECT_TRUE(std::find(one.begin(), one.end(), "xq.example") == one.end());
  auto e = keys("e");
  EXPECT_TRUE(std::find(e.begin(), e.end(), "xq.example") != e.end());
  EXPECT_TRUE(std::find(e.begin(), e.end(), "aq.exq") != e.end());
  // Visiting any page of a popular site hides its row, even for queries its history entry does not match.
  history.record("https://github.com/some/repo", "Repo");
  auto offers = history.suggestions("github", 10);
  for (const auto& s : offers) EXPECT_NE(s.kind, Kind::known) << s.key;
  EXPECT_EQ(offers.front().key, "github.com");
  EXPECT_EQ(offers.front().kind, Kind::visited);
}

TEST_F(Ranking, LimitsCountsAndFutureDates) {
  history.absorb("https://zero.example/", "", 0, now());
  history.absorb("https://zerofuture.example/", "", 2, now() + 5 * 86400);
  EXPECT_TRUE(history.suggestions("zero", 0).empty());
  EXPECT_TRUE(history.suggestions("   ", 3).empty());
  EXPECT_TRUE(history.suggestions("https://www.", 3).empty());
  auto offers = history.suggestions("ZERO", 3);
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[0].key, "zerofuture.example");  // 10 + 2 + 1.5
  EXPECT_EQ(offers[1].key, "zero.example");        // 10 + 0 + 1.5
  EXPECT_EQ(history.suggestions("WWW.Zero", 3), history.suggestions("zero", 3));
}

TEST_F(Ranking, OrderIsStableAcrossCalls) {
  for (int i = 0; i < 50; ++i) history.absorb("https://tie" + std::to_string(i % 10) + ".example/p" + std::to_string(i), "", 1, now());
  auto first = keys("tie", 20);
  for (int round = 0; round < 5; ++round) EXPECT_EQ(keys("tie", 20), first);
  // Equal scores: shorter keys first, then key order.
  for (size_t i = 1; i < first.size(); ++i)
    EXPECT_LE(first[i - 1].size(), first[i].size()) << first[i - 1] << " " << first[i];
}

TEST_F(Ranking, OffersLeadToTheRootOfTheVisitedLocalServer) {
  history.record("http://localhost:8080/admin/users", "Users");
  auto offers = history.suggestions("localh", 3);
  ASSERT_FALSE(offers.empty());
  EXPECT_EQ(offers[0].key, "localhost");
  EXPECT_EQ(offers[0].url, "http://localhost:8080/");
}
