#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

// One line of `bytes` bytes of UTF-8: `unit` again and again, filled up to the last byte with "-".
std::string lineOf(const std::string& unit, std::size_t bytes) {
  std::string line;
  while (line.size() + unit.size() <= bytes) line += unit;
  line.append(bytes - line.size(), '-');
  return line;
}

struct PasteCase {
  std::string path, unit;
  std::size_t bytes;
};

const char* const tooLong = "Too long for the address field (at most 64 KB); nothing was pasted";

struct Language {
  std::string code, tooLong;
};

json fieldOf(LiveTolva& tolva) {
  const json seen = tolva.ask({{"do", "probe"}}, 30);
  return seen.is_object() ? seen["address"] : json();
}

long timesTold(LiveTolva& tolva, const std::string& text) {
  const json said = tolva.probe()["announced"];
  return said.is_array() ? std::count(said.begin(), said.end(), json(text)) : 0;
}

// Serves each case's line as the whole text of a page titled after its path.
void serve(TestServer& server, const std::vector<PasteCase>& cases) {
  for (const auto& c : cases)
    server.page(c.path, "<!doctype html><meta charset=utf-8><title>" + c.path + "</title>"
                        "<body style='word-break:break-all'>" + lineOf(c.unit, c.bytes));
}

// Shows the case's page, copies its whole text there (Ctrl+A, Ctrl+C in the page), opens the address field
// (Ctrl+L) and pastes (Ctrl+V), as a person does.
void copyPageAndPaste(LiveTolva& tolva, TestServer& server, const std::string& id, const std::string& path) {
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url(path), path));
  ASSERT_TRUE(tolva.clickPage());
  const int copies = tolva.probe().value("clipboardChanges", -1);
  ASSERT_TRUE(tolva.hands.key("ctrl+a"));
  ASSERT_TRUE(tolva.hands.key("ctrl+c"));
  // The page's process hands the copy over in its own time; a person looks up before pasting.
  ASSERT_TRUE(tolva.until([&] { return tolva.probe().value("clipboardChanges", -1) > copies; }, 30));
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  ASSERT_TRUE(tolva.until([&] { return fieldOf(tolva)["focused"] == true; }, 10));
  ASSERT_TRUE(tolva.hands.key("ctrl+v"));
}

// A text copied in a page and pasted into the address field that is longer than the field holds (64 KB of
// UTF-8, less one byte: half as many Cyrillic letters) is not cut short without a word: the field keeps what
// it held, and the toast says why, in the interface's language.
class AddressPasteRefused : public ::testing::TestWithParam<Language> {};

TEST_P(AddressPasteRefused, MoreThanTheFieldHoldsIsRefusedWithAWord) {
  const Language& language = GetParam();
  const std::vector<PasteCase> cases{
      {"/megabyte", "word0-word1-", 1 << 20},
      {"/one-over", "word0-word1-", 65535},
      {"/cyrillic", "\u0441\u043b\u043e\u0432\u043e-", 80000},
  };
  TestServer server;
  serve(server, cases);
  LiveTolva tolva(LiveTolva::probeFor("address-paste-long-" + language.code + "-"), false);
  std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", language.code}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_FALSE(id.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const long before = timesTold(tolva, language.tooLong);
    ASSERT_NO_FATAL_FAILURE(copyPageAndPaste(tolva, server, id, c.path));
    EXPECT_TRUE(tolva.until([&] { return timesTold(tolva, language.tooLong) == before + 1; }, 30))
        << tolva.probe()["announced"].dump();
    if (c.path == "/megabyte") tolva.shot("dlpaste-paste-refused-" + language.code);
    const json field = fieldOf(tolva);
    EXPECT_EQ(field["text"], server.url(c.path)) << field["text"].get<std::string>().size();
    EXPECT_EQ(field["focused"], true);
    ASSERT_TRUE(tolva.hands.key("Escape"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    InEveryLanguage, AddressPasteRefused,
    ::testing::Values(Language{"en", tooLong},
                      Language{"ru", "Слишком длинный текст для адресной строки (не больше 64 КБ); ничего не вставлено"}),
    [](const auto& info) { return info.param.code; });

// The same route with lines the field holds to the last byte: each is pasted whole, and nothing is told.
TEST(AddressPaste, ALineTheFieldHoldsIsPastedWhole) {
  const std::vector<PasteCase> cases{
      {"/latin", "word0-word1-", 65534},
      {"/cyrillic", "\u0441\u043b\u043e\u0432\u043e-", 65534},
  };
  TestServer server;
  serve(server, cases);
  LiveTolva tolva(LiveTolva::probeFor("address-paste-line"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_FALSE(id.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_NO_FATAL_FAILURE(copyPageAndPaste(tolva, server, id, c.path));
    json field;
    EXPECT_TRUE(tolva.until([&] {
      field = fieldOf(tolva);
      return field["text"] == lineOf(c.unit, c.bytes);
    }, 30)) << field["text"].dump().size();
    ASSERT_TRUE(tolva.hands.key("Escape"));
  }
  EXPECT_EQ(timesTold(tolva, tooLong), 0);
}

}  // namespace
