/*
 * Checks how CSV text becomes stored logins, stage by stage: splitting into rows, finding a column
 * by its header, reducing an address to a host, planning, and the run that writes to the Vault.
 * The stages before the run take text or cells and return values, so they are mostly tested with
 * tables of cases. The run tests store real logins under hosts that carry the fixture's mark,
 * which is how KeyringTest finds and removes them afterwards.
 */
#include <gtest/gtest.h>

#include "CaseName.h"
#include "KeyringFixture.h"
#include "passwords/CsvImport.h"
#include "passwords/Vault.h"

namespace tolva {
namespace {

using Rows = std::vector<CsvImport::Row>;

TEST(CsvRows, QuotedFieldsKeepCommasQuotesAndLineBreaks) {
  // Inside quotes a doubled quote stands for one, and commas and line breaks are plain text. In
  // the second row the quotes open in mid-cell, so they vanish and leave xyz, and the comma at the
  // end adds an empty last cell.
  auto rows = CsvImport::rows("a,\"b,\"\"c\"\"\",\"line\r\nbreak\"\nx\"y\"z,");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (CsvImport::Row{"a", "b,\"c\"", "line\r\nbreak"}));
  EXPECT_EQ(rows[1], (CsvImport::Row{"xyz", ""}));
}

struct SplitCase {
  const char* name;
  std::string text;
  Rows rows;
};

class CsvSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CsvSplit, Rows) { EXPECT_EQ(CsvImport::rows(GetParam().text), GetParam().rows); }

// A row with nothing but empty cells is dropped, so the text of breaks and commas gives no rows.
// CRLF, LF and a lone CR all end a row, a leading byte order mark is removed, and blanks around a
// cell stay.
INSTANTIATE_TEST_SUITE_P(
    Texts, CsvSplit,
    ::testing::Values(SplitCase{"empty", "", {}}, SplitCase{"onlyBreaksAndCommas", "\n,,\r\n\r,\n", {}},
                      SplitCase{"crlf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
                      SplitCase{"lonelyCr", "a\rb", {{"a"}, {"b"}}},
                      SplitCase{"bom", "\xEF\xBB\xBFurl,x\n", {{"url", "x"}}},
                      SplitCase{"noFinalBreak", "a\nb", {{"a"}, {"b"}}},
                      SplitCase{"untrimmed", " a , b ", {{" a ", " b "}}},
                      SplitCase{"unclosedQuoteTakesTheRest", "a,\"b\nc,d", {{"a", "b\nc,d"}}},
                      SplitCase{"blankLinesBetween", "a\n\n,,\nb\n", {{"a"}, {"b"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvColumns, FirstMatchingHeaderCellFromTheLeft) {
  // The header's order decides, not the order of the wanted names: site at index 1 beats url at
  // index 2, although url is asked for first.
  EXPECT_EQ(CsvImport::columnIndex({"url", "site"}, {"name", "site", "url"}), 1u);
  EXPECT_EQ(CsvImport::columnIndex({"url"}, {" url"}), std::nullopt);
}

struct HostCase {
  const char* address;
  const char* host;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << (*c.address ? c.address : "empty"); }

class CsvHosts : public ::testing::TestWithParam<HostCase> {};

TEST_P(CsvHosts, StoreForm) { EXPECT_EQ(CsvImport::hostFromAddress(GetParam().address), GetParam().host); }

INSTANTIATE_TEST_SUITE_P(Addresses, CsvHosts,
                         ::testing::Values(HostCase{"example.com/login", "example.com"},
                                           HostCase{"  https://www.Example.com/  ", "example.com"},
                                           HostCase{"http://example.com:8080/x", "example.com"},
                                           HostCase{"\twww.www.example.com", "www.example.com"},
                                           HostCase{"android://abc@com.example.app/", "com.example.app"},
                                           HostCase{"", ""}, HostCase{"   ", ""}, HostCase{"https://", ""}),
                         test::PrintedName());

struct PlanCase {
  const char* name;
  std::string text;
  std::vector<Login> logins;
  int rows;
  int skipped;
};

class CsvPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(CsvPlans, LoginsAndSkips) {
  auto plan = CsvImport::plan(GetParam().text);
  EXPECT_EQ(plan.logins, GetParam().logins);
  EXPECT_EQ(plan.rows, GetParam().rows);
  EXPECT_EQ(plan.skipped, GetParam().skipped);
}

// The rows count leaves out the header but includes skipped rows. A row needs a host and a
// password, while an empty user is fine: of the three short rows only the one with "pw" gives a
// login. A later row for the same host and user replaces the password in place, so "three" stands
// before "two" and nothing counts as skipped.
INSTANTIATE_TEST_SUITE_P(
    Texts, CsvPlans,
    ::testing::Values(
        PlanCase{"chromeColumns",
                 "name,url,username,password,note\nEx,https://ex.com/,ann,pw,hi\n",
                 {{"ex.com", "ann", "pw", std::nullopt, false}}, 1, 0},
        PlanCase{"headerVariantsAnyCase",
                 "Website,Email,Login_Password\r\nhttp://www.ex.com,a@b.c, spaced pw \r\n",
                 {{"ex.com", "a@b.c", " spaced pw ", std::nullopt, true}}, 1, 0},
        PlanCase{"bitwardenNames", "folder,login_uri,login_username,login_password\n,ex.org,u,p\n",
                 {{"ex.org", "u", "p", std::nullopt, false}}, 1, 0},
        PlanCase{"bomBeforeHeader", "\xEF\xBB\xBFurl,username,password\nex.com,u,p\n",
                 {{"ex.com", "u", "p", std::nullopt, false}}, 1, 0},
        PlanCase{"missingColumn", "url,username\nex.com,u\nex.org,v\n", {}, 2, 2},
        PlanCase{"spacedHeaderDoesNotMatch", " url,username,password\nex.com,u,p\n", {}, 1, 1},
        PlanCase{"onlyHeader", "url,username,password\n", {}, 0, 0},
        PlanCase{"emptyText", "", {}, 0, 0},
        PlanCase{"emptyPasswordAndShortRows", "url,username,password\nex.com,,\nex.com,u\nex.com,,pw,extra\n",
                 {{"ex.com", "", "pw", std::nullopt, false}}, 3, 2},
        PlanCase{"noHost", "url,username,password\n,u,p\nhttps://,u,p\n", {}, 2, 2},
        PlanCase{"quotedMultilinePassword", "url,username,password\n\"ex.com\",\"a,b\",\"x\"\"y\nz\"\n",
                 {{"ex.com", "a,b", "x\"y\nz", std::nullopt, false}}, 1, 0},
        PlanCase{"lastDuplicateWins", "url,username,password\nex.com,u,one\nex.com,v,two\nwww.ex.com,u,three\n",
                 {{"ex.com", "u", "three", std::nullopt, false}, {"ex.com", "v", "two", std::nullopt, false}}, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

using test::KeyringTest;

TEST_F(KeyringTest, CsvImportStoresRowsAndCountsThemAgainOnASecondRun) {
  const auto a = host("", ".com");
  const auto b = host("", ".org");
  std::string text = "url,username,password\r\n" + a + ",ann,one\r\n" + a + ",ann,two\r\nhttp://" + b +
                     ",,pw\r\n" + b + ",x,\r\n";
  auto first = CsvImport::run(text);
  // Rows are counted, not logins: both rows for ann count, and so does the http one, though only
  // two logins are stored. The row without a password is the skipped one.
  EXPECT_EQ(first.saved, 3);
  EXPECT_EQ(first.skipped, 1);
  EXPECT_EQ(Vault::password(a, "ann"), "two");
  auto logins = Vault::loginsExact(b);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_TRUE(logins[0].clear);
  auto second = CsvImport::run(text);
  EXPECT_EQ(second.saved, first.saved);
  EXPECT_EQ(second.skipped, first.skipped);
}

TEST_F(KeyringTest, CsvImportKeepsALoginUsedSinceAndSaysSo) {
  const auto a = host("", ".com");
  ASSERT_TRUE(Vault::save(a, "ann", "current", 1700000000.0, false));
  auto outcome = CsvImport::run("url,username,password\n" + a + ",ann,stale\n" + a + ",bob,new\n");
  // The stored login has a time of use, which the imported row lacks, so it stays. Such a row
  // counts under kept and under skipped as well.
  EXPECT_EQ(outcome.saved, 1);
  EXPECT_EQ(outcome.kept, 1);
  EXPECT_EQ(outcome.skipped, 1);
  EXPECT_EQ(Vault::password(a, "ann"), "current");
  EXPECT_EQ(Vault::password(a, "bob"), "new");
}

}  // namespace
}  // namespace tolva
