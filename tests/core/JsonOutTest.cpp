// Text written straight out reads back as the value written, and as the library would have written it.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/JsonOut.h"

using nlohmann::json;
using tolva::JsonOut;

// Reading back isn't enough, since a parser accepts several escapes for one character. Comparing
// with dump() pins the exact bytes.
TEST(JsonOut, StringsAreWrittenAsTheLibraryWritesThem) {
  // The string with the nul gives its length, 23, because a plain literal would end at the nul.
  const std::string cases[] = {
      "",
      "Page s42",
      "quote \" and backslash \\ and slash /",
      "line\nfeed\ttab\rreturn\bback\fform",
      std::string("nul \0 and \x01 and \x1f and \x7f", 23),
      "Страница — «кавычки» and 漢字 and 😀",
      "https://example.test/path?q=a%20b&x=<y>#frag",
  };
  for (const auto& text : cases) {
    std::string out;
    JsonOut::string(out, text);
    EXPECT_EQ(out, json(text).dump()) << text;
    EXPECT_EQ(json::parse(out).get<std::string>(), text) << text;
  }
}

// Not compared with dump(), which by default throws on invalid UTF-8.
TEST(JsonOut, BytesThatAreNotUtf8StillMakeTextThatParses) {
  const std::string cases[] = {"bad \xff byte", "cut \xd0", "\xc3\x28 pair", "lone \xed\xa0\x80 surrogate"};
  for (const auto& text : cases) {
    std::string out;
    JsonOut::string(out, text);
    // With exceptions off, broken text gives a discarded value, which the assert below reports
    // along with the text.
    json read = json::parse(out, nullptr, false);
    ASSERT_TRUE(read.is_string()) << out;
    EXPECT_NE(read.get<std::string>().find("\xef\xbf\xbd"), std::string::npos) << out;  // U+FFFD in its place
  }
}

// Commas are added here only between objects, so key has to write the one between members, as well
// as the colon. The numbers run 0, -7, -14 to cover zero and the minus sign.
TEST(JsonOut, AnObjectOfKeysReadsBackWhole) {
  std::string out = "[";
  for (int i = 0; i < 3; ++i) {
    if (i) out += ',';
    out += '{';
    JsonOut::key(out, "id");
    JsonOut::string(out, "t" + std::to_string(i));
    JsonOut::key(out, "active");
    JsonOut::boolean(out, i == 1);
    JsonOut::key(out, "process");
    JsonOut::number(out, -7L * i);
    out += '}';
  }
  out += ']';
  EXPECT_EQ(json::parse(out), json::parse(R"([{"id":"t0","active":false,"process":0},
                                              {"id":"t1","active":true,"process":-7},
                                              {"id":"t2","active":false,"process":-14}])"));
}
