// Text from outside is refused when nested deeper than the bound, whatever hides the brackets.
#include <gtest/gtest.h>

#include <string>

#include "core/JsonText.h"

using tolva::JsonText;

namespace json_text_test {

std::string nested(std::size_t levels, const std::string& open = "[", const std::string& close = "]") {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += open;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

std::string objects(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
  text += "1";
  for (std::size_t i = 0; i < levels; ++i) text += "}";
  return text;
}

TEST(JsonText, NestingUpToTheBoundIsReadAndDeeperIsRefused) {
  struct Case {
    std::string text;
    bool read;
  };
  const std::size_t bound = JsonText::deepest;
  const Case cases[] = {
      {nested(bound), true},
      {nested(bound + 1), false},
      {objects(bound), true},
      {objects(bound + 1), false},
      {"[" + objects(bound), false},  // broken and deep: refused by the scan before the parser sees it
      {nested(200000), false},
      {nested(200000, "[", ""), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonText::shallow(c.text), c.read) << c.text.size();
    EXPECT_EQ(!JsonText::parse(c.text).is_discarded(), c.read) << c.text.size();
  }
}

TEST(JsonText, BracketsInStringsAndCommentsAreNotLevels) {
  const std::string deepText(5000, '[');
  const std::string deepEscaped = "[\"\\\"" + deepText + "\"]";
  EXPECT_TRUE(JsonText::shallow("[\"" + deepText + "\"]"));
  EXPECT_TRUE(JsonText::shallow(deepEscaped));
  EXPECT_EQ(JsonText::parse(deepEscaped)[0].get<std::string>().size(), deepText.size() + 1);
  const std::string commented = "// " + deepText + "\n/* " + deepText + " */ {\"a\": [1]}";
  EXPECT_TRUE(JsonText::shallow(commented));
  EXPECT_EQ(JsonText::parse(commented, true)["a"][0], 1);
  // Without comments allowed the same text is no JSON.
  EXPECT_TRUE(JsonText::parse(commented).is_discarded());
}

TEST(JsonText, ClosingBracketsDoNotBuyDepth) {
  // Stray closers before an opening run would otherwise hide levels from the count.
  const std::string text = std::string(500, ']') + nested(JsonText::deepest + 1);
  EXPECT_FALSE(JsonText::shallow(text));
}

}  // namespace json_text_test
