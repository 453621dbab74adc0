/*
 * Checks how filter list lines and hosts files turn into WebKit content rules. Tables pair a line
 * with the JSON expected from convert(), or with null where the line must give no rule, and one
 * parameterised test runs them all. The separate tests below cover what a table cannot show: size
 * limits, hosts text, the option parser, line splitting and the exact text of json(). A pattern
 * runs through the tables: when part of a line cannot be expressed, the converter drops the line
 * if leaving that part out would make the rule reach further.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CaseName.h"
#include "shield/FilterConverter.h"

namespace tolva {
namespace {

using nlohmann::json;

// Both members point at string literals, so the tables can be copied freely by the test framework.
struct Case {
  const char* line;
  const char* rule;  // expected rule as JSON, or nullptr for no rule
};

// Found by GoogleTest through the namespace of Case; without it a failing case would be printed as
// raw bytes and not as its filter line.
void PrintTo(const Case& c, std::ostream* os) { *os << c.line; }

class ConvertLine : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertLine, GivesTheExpectedRule) {
  const Case& c = GetParam();
  auto rule = FilterConverter::convert(c.line);
  if (!c.rule) {
    // The message is evaluated only when the check fails, which is when a rule exists, so reading
    // through the optional here never meets an empty one.
    EXPECT_FALSE(rule.has_value()) << rule->json();
    return;
  }
  ASSERT_TRUE(rule.has_value());
  // Both sides are parsed, so spacing and the order of members do not matter, which lets the
  // tables wrap long rules. The order inside arrays does count, for instance in resource-type.
  EXPECT_EQ(json::parse(rule->json()), json::parse(c.rule));
}

// Lines that give no rule at all: list headers and blanks, a bare word, regular expressions,
// element exceptions, scriptlets and extended selectors, and patterns with a "|" in the middle.
// The "$" cases matter because options normally start at that sign: inside an expression or
// pattern it must not be taken for the start of options and leave a shortened pattern behind.
const Case comments[] = {
    {"! Title: EasyList", nullptr},
    {"[Adblock Plus 2.0]", nullptr},
    {"   ", nullptr},
    {"", nullptr},
    {"adserver", nullptr},                 // a bare word
    {"/banner[0-9]+/", nullptr},           // regular expression
    {"/^https?:\\/\\/ads\\./$script", nullptr},
    {"/^https?:\\/\\/[a-z]{8}\\.xyz\\/.+\\.png$/$3p,match-case", nullptr},  // "$" inside the expression
    {"/$.min.js|$script,3p", nullptr},  // a "$" inside the pattern: where it ends is unknown
    {"||site.test/a.js$script,replace=/a,b/c/", nullptr},
    {"site.test#@#.ad", nullptr},
    {"site.test##+js(noop)", nullptr},
    {"site.test#?#div:has-text(x)", nullptr},
    {"site.test#$#body { overflow: auto }", nullptr},
    {"site.test##^script:has-text(ad)", nullptr},
    {"||site.test|ads", nullptr},
    {"||site.test/a|b", nullptr},
    {"|javascript:", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Skipped, ConvertLine, ::testing::ValuesIn(comments), test::PrintedName());

// A leading "||" becomes scheme plus optional subdomains, and the host must be followed by "/" or
// ":", with or without a written "^". A dot is escaped, "*" becomes ".*", and a single "|" at
// either end becomes an anchor. After a "||" host the path may start deeper: "/banner/" turns into
// "/.*banner/". Types are listed once in order of first appearance, so "script,xhr,script" gives
// script and raw, while websocket and other share one entry. Sites get a leading "*", which takes
// in their subdomains.
const Case network[] = {
    {"||ads.site.test^",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.site\\.test[/:]"},"action":{"type":"block"}})"},
    {"||ads.site.test",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.site\\.test[/:]"},"action":{"type":"block"}})"},
    {"||Ads.Site.test^",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.site\\.test[/:]"},"action":{"type":"block"}})"},
    // an entity pattern covers every top-level domain
    {"||example.*^",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?example\\."},"action":{"type":"block"}})"},
    {"||ads.site.test^$3p,script,xhr,script",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.site\\.test[/:]","load-type":["third-party"],
         "resource-type":["script","raw"]},"action":{"type":"block"}})"},
    {"||ads.site.test^$~third-party,image",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.site\\.test[/:]","load-type":["first-party"],
         "resource-type":["image"]},"action":{"type":"block"}})"},
    {"||ads.site.test^$websocket,other,subdocument",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.site\\.test[/:]",
         "resource-type":["other","document"]},"action":{"type":"block"}})"},
    {"||site.test/banner/*.gif|",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?site\\.test/.*banner/.*\\.gif$"},"action":{"type":"block"}})"},
    {"||cdn.site.test^*/ad.js",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?cdn\\.site\\.test[/:].*.*/ad\\.js"},"action":{"type":"block"}})"},
    {"|https://track.site.test/p?x=*",
     R"({"trigger":{"url-filter":"^https://track\\.site\\.test/p\\?x=.*"},"action":{"type":"block"}})"},
    {"|http://site.test/ad.js|",
     R"({"trigger":{"url-filter":"^http://site\\.test/ad\\.js$"},"action":{"type":"block"}})"},
    {"/adserver/*/banner.",
     R"({"trigger":{"url-filter":"/adserver/.*/banner\\."},"action":{"type":"block"}})"},
    {"-ad-300x250.",
     R"({"trigger":{"url-filter":"-ad-300x250\\."},"action":{"type":"block"}})"},
    {"*/ads/*$script,domain=a.test|b.test",
     R"({"trigger":{"url-filter":".*/ads/.*","resource-type":["script"],"if-domain":["*a.test","*b.test"]},
         "action":{"type":"block"}})"},
    {"/ads.js$domain=~a.test|~b.test",
     R"({"trigger":{"url-filter":"/ads\\.js","unless-domain":["*a.test","*b.test"]},"action":{"type":"block"}})"},
    {"/ads.js$domain=BÜCHER.test",
     R"({"trigger":{"url-filter":"/ads\\.js","if-domain":["*xn--bcher-kva.test"]},"action":{"type":"block"}})"},
    {"/ads.js$important,script",
     R"({"trigger":{"url-filter":"/ads\\.js","resource-type":["script"]},"action":{"type":"block"}})"},
    {"||ads.site.test^$all",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.site\\.test[/:]"},"action":{"type":"block"}})"},
    // the popup option alone drops a block filter; with a type it keeps that type
    {"||pop.site.test^$popup", nullptr},
    {"||pop.site.test^$script,popup",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?pop\\.site\\.test[/:]","resource-type":["script"]},
         "action":{"type":"block"}})"},
};
INSTANTIATE_TEST_SUITE_P(Network, ConvertLine, ::testing::ValuesIn(network), test::PrintedName());

// Entries of EasyList and EasyPrivacy as the lists write them, with the option spellings they use.
const Case listed[] = {
    {"||ad.doubleclick.net^",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ad\\.doubleclick\\.net[/:]"},"action":{"type":"block"}})"},
    {"||google-analytics.com^$script,third-party,xmlhttprequest",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?google-analytics\\.com[/:]","load-type":["third-party"],
         "resource-type":["script","raw"]},"action":{"type":"block"}})"},
    {"||ads.site.test^$frame,3p",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.site\\.test[/:]","load-type":["third-party"],
         "resource-type":["document"]},"action":{"type":"block"}})"},
    {"||site.test^$document",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?site\\.test[/:]","resource-type":["document"]},
         "action":{"type":"block"}})"},
    {"||site.test^$doc,image",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?site\\.test[/:]","resource-type":["document","image"]},
         "action":{"type":"block"}})"},
    // spared types: every other type of load
    {"/adserver.$~stylesheet,~xmlhttprequest",
     R"({"trigger":{"url-filter":"/adserver\\.","resource-type":["script","image","font","media","other"]},
         "action":{"type":"block"}})"},
    {"||site.test^$~image",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?site\\.test[/:]",
         "resource-type":["script","style-sheet","font","media","raw","other"]},"action":{"type":"block"}})"},
    // a named type wins over a spared one
    {"/ads.js$script,~image",
     R"({"trigger":{"url-filter":"/ads\\.js","resource-type":["script"]},"action":{"type":"block"}})"},
    // for an exception "document" stays the page-wide switch it was
    {"@@||site.test^$document",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?site\\.test[/:]"},"action":{"type":"ignore-previous-rules"}})"},
};
// Spared types turn into the list of the others, taken from script, image, style-sheet, font,
// media, raw and other in that order. Sparing stylesheet and xmlhttprequest removes style-sheet
// and raw and leaves five. Document is not in that list, so "~image" does not start to block whole
// pages or frames. With no name generator given, these cases are numbered by their place in the
// table, so inserting one renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Listed, ConvertLine, ::testing::ValuesIn(listed));

// Options the converter does not know are read past: the filter keeps its pattern, types and sites.
const Case unknownOptions[] = {
    {"||ads.site.test^$reason=tracker",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.site\\.test[/:]"},"action":{"type":"block"}})"},
    {"/ads.js$script,future-option,domain=a.test",
     R"({"trigger":{"url-filter":"/ads\\.js","resource-type":["script"],"if-domain":["*a.test"]},
         "action":{"type":"block"}})"},
    {"@@||cdn.site.test^$script,future-option",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?cdn\\.site\\.test[/:]","resource-type":["script"]},
         "action":{"type":"ignore-previous-rules"}})"},
    {"||ads.site.test^$_,important,all",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.site\\.test[/:]"},"action":{"type":"block"}})"},
    // a case-sensitive filter stays one
    {"/Ad.js$match-case",
     R"({"trigger":{"url-filter":"/Ad\\.js","url-filter-is-case-sensitive":true},"action":{"type":"block"}})"},
    {"||ads.site.test^$css,beacon",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.site\\.test[/:]","resource-type":["style-sheet","raw"]},
         "action":{"type":"block"}})"},
    {"||pop.site.test^$popunder", nullptr},
};
// Skipping an unknown option must not disturb its neighbours: in
// "script,future-option,domain=a.test" both the type before it and the site after it survive. The
// options "_", important and all add nothing to the rule. With match-case the capital in the
// pattern is kept and the case flag is set, while beacon is folded into raw. An option such as
// popunder is known, and alone it drops the block just as popup does.
INSTANTIATE_TEST_SUITE_P(UnknownOptions, ConvertLine, ::testing::ValuesIn(unknownOptions), test::PrintedName());

// Options that change a filter's meaning beyond what a WebKit rule can say: the filter is dropped, never
// widened into a block of all its pattern matches nor into an exception for loads it does not spare.
const Case unsafe[] = {
    // rewrites, redirects and cancellations, not blocks
    {"||site.test^$csp=script-src 'none'", nullptr},
    {"||ads.site.test/x.js$script,redirect=noop.js", nullptr},
    {"||site.test^$redirect-rule=noop.js", nullptr},
    {"||site.test^$removeparam=utm_source", nullptr},
    {"||site.test^$removeparam", nullptr},
    {"||site.test/out?$doc,urlskip=?url", nullptr},
    {"||site.test^$replace=/ad/x/", nullptr},
    {"||site.test^$permissions=browsing-topics=()", nullptr},
    {"||site.test^$uritransform=/a/b/", nullptr},
    {"||ads.site.test^$badfilter", nullptr},
    {"||ads.site.test/a.mp4$media,empty", nullptr},
    // narrower than any trigger can say
    {"*$script,denyallow=cdn.test,domain=site.test", nullptr},
    {"*$script,to=ads.test,domain=site.test", nullptr},
    {"||site.test/api$xhr,method=post", nullptr},
    {"||site.test^$header=x-ad:1", nullptr},
    {"||site.test^$ipaddress=10.0.0.1", nullptr},
    {"||site.test^$strict1p", nullptr},
    {"*$script,1p,strict3p,domain=site.test", nullptr},  // the site's other hosts: no load type says that
    {"||site.test^$ghide", nullptr},                      // a page switch has no meaning on a block
    {"/ads.js$domain=a.test|~b.a.test", nullptr},        // only-here-but-not-there has no WebKit trigger
    {"/ads.js$domain=~site.*", nullptr},                  // an excluded entity cannot be kept
    {"/ads.js$domain=/regex/", nullptr},                  // no usable site left
    {"@@||site.test^$removeparam", nullptr},
    {"@@||site.test^$csp", nullptr},
    {"@@||site.test^$redirect=noop.js", nullptr},
    {"@@||site.test^$redirect-rule", nullptr},
    {"@@||site.test^$badfilter", nullptr},
    {"@@||site.test^$cname", nullptr},
    {"@@*$script,to=cdn.test,domain=site.test", nullptr},
    {"@@||site.test/api$xhr,method=get", nullptr},
};
// The cases show what reading past such an option would do.
// "*$script,to=ads.test,domain=site.test" without its "to" would block every script on site.test,
// and "/ads.js$domain=/regex/" without its unusable site would block everywhere. The "@@" lines
// guard the other direction: "@@||site.test^$csp" without its option would lift the blocking for
// the whole host. A new option of this kind needs a case in both forms, since block and exception
// filters can treat the same option differently.
INSTANTIATE_TEST_SUITE_P(Unsafe, ConvertLine, ::testing::ValuesIn(unsafe), test::PrintedName());

// In WebKit ignore-previous-rules cancels just the rules that stand before it, so these rules have
// an effect only when placed after the blocks they lift. Options may mean something else here than
// on a block: popup alone drops a block filter but leaves an exception with no type limit, and
// generichide is accepted although ghide on a block gives no rule.
const Case exceptions[] = {
    {"@@||cdn.site.test^$script,domain=site.test",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?cdn\\.site\\.test[/:]","resource-type":["script"],
         "if-domain":["*site.test"]},"action":{"type":"ignore-previous-rules"}})"},
    {"@@||site.test^$generichide",
     R"({"trigger":{"url-filter":"^https?://([^/]+\\.)?site\\.test[/:]"},"action":{"type":"ignore-previous-rules"}})"},
    {"@@*/ok/*$popup",
     R"({"trigger":{"url-filter":".*/ok/.*"},"action":{"type":"ignore-previous-rules"}})"},
    {"@@|https://site.test/a.gif|",
     R"({"trigger":{"url-filter":"^https://site\\.test/a\\.gif$"},"action":{"type":"ignore-previous-rules"}})"},
};
INSTANTIATE_TEST_SUITE_P(Exception, ConvertLine, ::testing::ValuesIn(exceptions), test::PrintedName());

// A hiding rule triggers on any address, so the site list is its only limit. That is why a line
// whose sites are all unusable, such as "exa mple.test##.ad", gives no rule, as does one that
// names excluded sites alone. Beside an included site an exclusion is left out:
// "site.test,~sub.site.test" keeps just site.test. This differs from block filters, where mixing
// the two drops the line. Selectors with :not(), pseudo-elements or extended functions give no
// rule either.
const Case hiding[] = {
    {"##.ad-banner",
     R"({"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","selector":".ad-banner"}})"},
    {"site.test,~sub.site.test##.ad",
     R"({"trigger":{"url-filter":".*","if-domain":["*site.test"]},"action":{"type":"css-display-none","selector":".ad"}})"},
    {"Site.TEST,bücher.test##div[id^=\"ad\"] > a",
     R"({"trigger":{"url-filter":".*","if-domain":["*site.test","*xn--bcher-kva.test"]},
         "action":{"type":"css-display-none","selector":"div[id^=\"ad\"] > a"}})"},
    {"*.site.test##.ad",
     R"({"trigger":{"url-filter":".*","if-domain":["*site.test"]},"action":{"type":"css-display-none","selector":".ad"}})"},
    {"~site.test##.ad", nullptr},
    {"##div:not(.keep)", nullptr},
    {"##.a::before", nullptr},
    {"##.ad:style(display: none)", nullptr},
    {"site.test##.ad:has-text(Sponsored)", nullptr},
    {"site.test##.ad:upward(2)", nullptr},
    {"site.test##", nullptr},
    {"exa mple.test##.ad", nullptr},           // no usable domain left: not a rule for every site
    {"/^example\\.test$/##.ad", nullptr},
    {"~a.test,bad/domain##.ad", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Hiding, ConvertLine, ::testing::ValuesIn(hiding), test::PrintedName());

TEST(FilterConverter, HostPatternsEndAtTheHost) {
  // t.co must not block t.com or t.co.evil.test, but does block its own subdomains and ports.
  auto rule = FilterConverter::convert("||t.co^");
  ASSERT_TRUE(rule);
  // The closing [/:] does the work: in t.com the host text is followed by "m" and in
  // t.co.evil.test by ".", so neither matches. For a.t.co:8080 the optional group takes "a." and
  // the ":" ends the host.
  EXPECT_EQ(rule->urlFilter, "^https?://([^/]+\\.)?t\\.co[/:]");
  // A hosts entry has to give the same pattern as the "||" filter for that host, so both sources
  // block alike.
  auto hosts = FilterConverter::hostRules({"0.0.0.0 t.co"});
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0].urlFilter, rule->urlFilter);
}

TEST(FilterConverter, SelectorAndDomainLimits) {
  // The dot counts towards the length: 1 + 511 is exactly 512 and still accepted, one character
  // more gives no rule.
  std::string at512 = "." + std::string(511, 'a');
  std::string at513 = "." + std::string(512, 'a');
  EXPECT_TRUE(FilterConverter::convert("##" + at512));
  EXPECT_FALSE(FilterConverter::convert("##" + at513));

  std::string domains;
  // Builds "d0.test,d1.test" and so on up to d44. The list is cut to its first 40 entries, which
  // makes the rule hide on fewer sites but never on a site the line did not name.
  for (int i = 0; i < 45; ++i) domains += (i ? "," : "") + std::string("d") + std::to_string(i) + ".test";
  auto hide = FilterConverter::convert(domains + "##.ad");
  ASSERT_TRUE(hide);
  EXPECT_EQ(hide->ifDomains.size(), 40u);
  EXPECT_EQ(hide->ifDomains.front(), "*d0.test");

  std::string ifDomains, unlessDomains;
  // Both lists have 60 sites, ten over the 50 that a block filter keeps. The first reads
  // "d0.test|d1.test", the second "~d0.test|~d1.test". Cutting the first merely narrows the rule,
  // so it is shortened; the second is refused as a whole.
  for (int i = 0; i < 60; ++i) {
    ifDomains += (i ? "|" : "") + std::string("d") + std::to_string(i) + ".test";
    unlessDomains += (i ? "|~" : "~") + std::string("d") + std::to_string(i) + ".test";
  }
  auto net = FilterConverter::convert("/ads.js$domain=" + ifDomains);
  ASSERT_TRUE(net);
  EXPECT_EQ(net->ifDomains.size(), 50u);
  // Cutting exclusions would block on sites the list spares.
  EXPECT_FALSE(FilterConverter::convert("/ads.js$domain=" + unlessDomains));
}

TEST(FilterConverter, NonAsciiOrBrokenTextGivesNoRule) {
  EXPECT_FALSE(FilterConverter::convert("/реклама/*.js"));      // WebKit url-filters are ASCII
  // In the pattern a non-ASCII host gives no rule, although the same kind of name after domain= is
  // turned into its xn-- form.
  EXPECT_FALSE(FilterConverter::convert("||bücher.test^"));
  EXPECT_FALSE(FilterConverter::convert(std::string("/ad\xff.js")));  // not UTF-8
  // Neither the symbols nor the empty exclusion leaves a usable site, and a rule without its site
  // limit would block everywhere.
  EXPECT_FALSE(FilterConverter::convert("/ads.js$domain=\xe2\x98\x83\xe2\x98\x83|~"));
}

TEST(FilterConverter, HostsLines) {
  // Each element is the text of a whole hosts file. From the first, the comment, localhost and the
  // lone address drop out, the name is lowercased and the word "extra" after it is ignored. From
  // the second, ads.site.test is a repeat across files and is kept once, "*." is stripped, and the
  // bare address, the name with a slash and the one without a dot drop out. The bytes e2 80 a8 are
  // U+2028, a line break, so sep.site.test starts a line of its own.
  auto rules = FilterConverter::hostRules({
      "# comment\n0.0.0.0 ads.site.test\r\n127.0.0.1 localhost\n0.0.0.0\n::1 Track.Site.TEST extra\n",
      "ads.site.test\n*.wild.site.test\n1.2.3.4\nbad/host.test\nnodot\n\xe2\x80\xa8sep.site.test",
  });
  std::vector<std::string> filters;
  for (const auto& rule : rules) {
    EXPECT_EQ(rule.action, ContentRule::Action::Block);
    filters.push_back(rule.urlFilter);
  }
  // The order is that of first appearance, across both texts.
  EXPECT_EQ(filters, (std::vector<std::string>{
                         "^https?://([^/]+\\.)?ads\\.site\\.test[/:]",
                         "^https?://([^/]+\\.)?track\\.site\\.test[/:]",
                         "^https?://([^/]+\\.)?wild\\.site\\.test[/:]",
                         "^https?://([^/]+\\.)?sep\\.site\\.test[/:]",
                     }));
}

TEST(FilterConverter, ParseOptions) {
  // Spaces around an option and its capitals do not matter, and the empty entry after the last "|"
  // is ignored. The parser reports included and excluded sites side by side without calling the
  // filter unusable; it is convert() that gives no rule for such a mix.
  auto o = FilterConverter::parseOptions("third-party, Script ,first-party,image,domain=a.test|~b.test|");
  EXPECT_EQ(o.loadType, ContentRule::LoadType::FirstParty);  // the last one wins
  EXPECT_EQ(o.types, (std::vector<std::string>{"script", "image"}));
  EXPECT_EQ(o.ifDomains, (std::vector<std::string>{"a.test"}));
  EXPECT_EQ(o.unlessDomains, (std::vector<std::string>{"b.test"}));
  EXPECT_FALSE(o.unusable);
  EXPECT_TRUE(FilterConverter::parseOptions("removeparam=x").unusable);
  // The same option is usable or not depending on the second argument, in line with the tables
  // above, where page switches are accepted on "@@" filters and drop a block.
  EXPECT_FALSE(FilterConverter::parseOptions("elemhide", true).unusable);
  EXPECT_TRUE(FilterConverter::parseOptions("elemhide", false).unusable);
}

TEST(FilterConverter, SplitLinesAtEveryBreak) {
  // Breaks at LF, CR, vertical tab, form feed, U+0085 (c2 85) and U+2029 (e2 80 a9). CR LF yields
  // no empty line between "b" and "c", and the two breaks at the end add nothing. The results are
  // string views, which own no text, so whatever they point into has to stay alive while they are
  // used.
  auto lines = FilterConverter::splitLines("a\nb\r\nc\rd\ve\ff\xc2\x85g\xe2\x80\xa9h\n\n");
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "c", "d", "e", "f", "g", "h"}));
}

TEST(FilterConverter, RuleJsonHasSortedMembersAndEscapes) {
  // Built by hand, so json() is tested apart from convert(). Load type, resource types and
  // excluded sites are not set and must not appear in the text.
  ContentRule rule;
  rule.action = ContentRule::Action::CssDisplayNone;
  rule.selector = "a[title=\"x\\y\"]";
  rule.urlFilter = ".*";
  rule.ifDomains = {"*a.test"};
  // Compared as plain text, unlike the tables, so this is where a change in member order would
  // show: action before trigger, selector before type, if-domain before url-filter. The selector's
  // quotes become \" and its single backslash becomes two.
  EXPECT_EQ(rule.json(),
            R"({"action":{"selector":"a[title=\"x\\y\"]","type":"css-display-none"},)"
            R"("trigger":{"if-domain":["*a.test"],"url-filter":".*"}})");
}

}  // namespace
}  // namespace tolva
