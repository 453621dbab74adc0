/*
 * Checks how single rules are merged into one WebKit content rule list, in which order they stand,
 * which repeats go and what a size cap removes. Host rules enter through the constructor; others
 * follow through addRule, which takes a finished rule, or addList, which converts filter text and
 * returns its count. assemble() then yields the JSON together with the counts. Order carries
 * meaning, because an exception cancels rules that stand before it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CaseName.h"
#include "shield/FilterConverter.h"
#include "shield/ListAssembly.h"
#include "shield/Shield.h"

namespace tolva {
namespace {

using nlohmann::json;

// Leaves the action at its default, which is written as "block". A typed rule carries a resource
// type, and that alone keeps it out of the front group.
ContentRule block(const std::string& filter, bool typed = false) {
  ContentRule r;
  r.urlFilter = filter;
  if (typed) r.resourceTypes = {"script"};
  return r;
}
ContentRule hide(const std::string& selector) {
  ContentRule r;
  r.action = ContentRule::Action::CssDisplayNone;
  r.selector = selector;
  // WebKit requires a url-filter in each trigger, so a hiding rule for all pages matches any
  // address.
  r.urlFilter = ".*";
  return r;
}
ContentRule except(const std::string& filter) {
  ContentRule r;
  r.action = ContentRule::Action::IgnorePreviousRules;
  r.urlFilter = filter;
  return r;
}

// Lists the action types in file order, so one comparison checks the grouping.
std::vector<std::string> kinds(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& rule : json::parse(text)) out.push_back(rule["action"]["type"]);
  return out;
}

TEST(ListAssembly, OrderIsHostsThenHostAnchoredThenOtherBlocksThenHidingThenExceptions) {
  ListAssembly a({block("^https?://([^/]+\\.)?h\\.test[/:]")});
  // The rules go in scrambled, with the exception first, so the order found below comes from
  // assemble(). Within a group the order of adding remains: /q stands before the typed rule
  // because it was added earlier.
  a.addRule(except("/ok"));
  a.addRule(block("/q", false));
  a.addRule(hide(".ad"));
  a.addRule(block("^https?://([^/]+\\.)?p\\.test[/:]"));
  a.addRule(block("^https?://([^/]+\\.)?typed\\.test[/:]", true));  // typed: not in the front group
  auto r = a.assemble();
  auto rules = json::parse(r.json);
  ASSERT_EQ(rules.size(), 6u);
  EXPECT_EQ(rules[0]["trigger"]["url-filter"], "^https?://([^/]+\\.)?h\\.test[/:]");
  EXPECT_EQ(rules[1]["trigger"]["url-filter"], "^https?://([^/]+\\.)?p\\.test[/:]");
  EXPECT_EQ(rules[2]["trigger"]["url-filter"], "/q");
  EXPECT_EQ(rules[3]["trigger"]["url-filter"], "^https?://([^/]+\\.)?typed\\.test[/:]");
  EXPECT_EQ(kinds(r.json), (std::vector<std::string>{"block", "block", "block", "block", "css-display-none",
                                                     "ignore-previous-rules"}));
  EXPECT_EQ(r.blocks, 4u);
  EXPECT_EQ(r.cosmetics, 1u);
  EXPECT_EQ(r.exceptions, 1u);
}

TEST(ListAssembly, RepeatsAreWrittenOnceButCountedPerList) {
  // The same host appears twice in the text and yields one host rule.
  ListAssembly a(FilterConverter::hostRules({"0.0.0.0 ads.site.test\n0.0.0.0 ads.site.test\n"}));
  EXPECT_EQ(a.addList("one", "||ads.site.test^\n##.ad\n@@/ok.js\n! comment\n"), 3u);
  EXPECT_EQ(a.addList("two", "##.ad\n@@/ok.js\n"), 2u);
  auto r = a.assemble();
  EXPECT_EQ(r.total(), 3u);  // the host rule and the list's ||ads.site.test^ are one rule
  EXPECT_EQ(r.hosts, 1u);
  auto meta = r.meta("2026-01-02T03:04:05Z");
  // The per-list numbers add up to 1 + 3 + 2 = 6, while the total is 3: one block, one hiding rule
  // and one exception.
  EXPECT_EQ(meta["lists"], json({{"hosts", 1}, {"one", 3}, {"two", 2}}));
  EXPECT_EQ(meta["total"], 3);
  EXPECT_EQ(meta["blocks"].get<int>() + meta["cosmetics"].get<int>() + meta["exceptions"].get<int>(), 3);
  EXPECT_EQ(meta["updated"], "2026-01-02T03:04:05Z");
  EXPECT_EQ(Shield::countRules(r.json), 3u);
}

// The first four numbers are what goes in, the last three what should remain under a cap of 100.
struct CapCase {
  std::size_t hosts, blocks, hiding, exceptions;
  std::size_t wantBlocks, wantHiding, wantExceptions;
};

void PrintTo(const CapCase& c, std::ostream* os) {
  *os << c.hosts << " hosts, " << c.blocks << " blocks, " << c.hiding << " hiding, " << c.exceptions << " exceptions";
}

class AssemblyCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(AssemblyCap, ExceptionsClaimRoomBeforeHidingAndBlocks) {
  const CapCase& c = GetParam();
  std::vector<ContentRule> hosts;
  // The running number makes each rule different, so that dropping repeats cannot lower the counts
  // and just the cap is measured.
  for (std::size_t i = 0; i < c.hosts; ++i) hosts.push_back(block("^https?://h" + std::to_string(i)));
  ListAssembly a(hosts, 100);
  for (std::size_t i = 0; i < c.blocks; ++i) a.addRule(block("/b" + std::to_string(i)));
  for (std::size_t i = 0; i < c.hiding; ++i) a.addRule(hide(".c" + std::to_string(i)));
  for (std::size_t i = 0; i < c.exceptions; ++i) a.addRule(except("/e" + std::to_string(i)));
  auto r = a.assemble();
  EXPECT_EQ(r.blocks, c.wantBlocks);
  EXPECT_EQ(r.cosmetics, c.wantHiding);
  EXPECT_EQ(r.exceptions, c.wantExceptions);
  EXPECT_LE(r.total(), 100u);
  EXPECT_EQ(json::parse(r.json).size(), r.total());
}

// Exceptions take room first, then blocks, and hiding gets the rest. In the third row 10
// exceptions and 80 blocks leave 10 places for 50 hiding rules. In the second, 200 hosts are cut
// to the 90 places beside the exceptions, and hiding gets none.
INSTANTIATE_TEST_SUITE_P(Cases, AssemblyCap,
                         ::testing::Values(CapCase{10, 10, 10, 10, 20, 10, 10},      // all fit
                                           CapCase{200, 0, 10, 10, 90, 0, 10},       // hosts alone overflow
                                           CapCase{40, 40, 50, 10, 80, 10, 10},      // hiding gets what is left
                                           CapCase{0, 0, 200, 30, 0, 70, 30},
                                           CapCase{0, 0, 0, 150, 0, 0, 100}),
                         test::PrintedName());

TEST(ListAssembly, NothingConvertedGivesAnEmptyList) {
  ListAssembly a({});
  a.addList("one", "! only a comment\n[Adblock]\n");
  auto r = a.assemble();
  EXPECT_EQ(r.total(), 0u);
  // The text must still be a valid, empty JSON array.
  EXPECT_EQ(r.json, "[]");
}

TEST(ListAssembly, UniqueKeepsFirstOccurrences) {
  // Five rules go in and three come out. The typed "/a" stays beside the untyped one because
  // resource types are part of what makes two rules equal.
  auto rules = ListAssembly::unique({block("/a"), hide(".x"), block("/a"), block("/a", true), hide(".x")});
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0], block("/a"));
  EXPECT_EQ(rules[1], hide(".x"));
  EXPECT_EQ(rules[2], block("/a", true));
}

TEST(ListAssembly, IsoDate) {
  // 1767225600 is the start of 2026 in UTC; the remaining 97445 s are one day, 3 hours, 4 minutes
  // and 5 seconds.
  EXPECT_EQ(isoDate(1767323045), "2026-01-02T03:04:05Z");
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

TEST(ListAssembly, TellsPerListWhatWasKeptAndWhatTheCapCut) {
  // Without the repeat, the order is the host rule, a.test, b.test, c.test, the path rule, then
  // .ad. A cap of 4 keeps the first four and cuts the last two.
  ListAssembly a(FilterConverter::hostRules({"0.0.0.0 well.known.test\n"}), 4);
  a.addList("one", "||a.test^\n||b.test^\n||a.test^\n/path/ad.js\n");
  a.addList("two", "||c.test^\n##.ad\n");
  auto r = a.assemble();
  EXPECT_EQ(r.total(), 4u);
  using Fate = ListAssembly::Fate;
  // The numbers are rules read, kept and cut by the cap. A repeat counts as read but as neither of
  // the others, so for list "one" 4 = 2 + 1 + 1 repeat.
  EXPECT_EQ(r.fates["hosts"], (Fate{1, 1, 0}));
  // Host-anchored blocks of both lists come before the path rule of the first.
  EXPECT_EQ(r.fates["one"], (Fate{4, 2, 1}));  // and one repeat
  EXPECT_EQ(r.fates["two"], (Fate{2, 1, 1}));
}

}  // namespace
}  // namespace tolva
