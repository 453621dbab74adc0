#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "places/Mark.h"

using namespace tolva;

TEST(Mark, LettersAndGeometry) {
  const std::pair<const char*, const char*> letters[] = {
      {"example.com", "E"}, {"ärger.de", "Ä"}, {"яндекс.рф", "Я"}, {"1password.com", "1"}, {"", "\u2022"},
      {"\xff\xfe", "\u2022"},
  };
  for (const auto& [text, letter] : letters) EXPECT_EQ(Mark::letterFor(text), letter) << text;
  EXPECT_DOUBLE_EQ(Mark::cornerRadius(16), 3.52);
  EXPECT_DOUBLE_EQ(Mark::letterSize(16), 8.96);
  EXPECT_DOUBLE_EQ(Mark::cornerRadius(28), 6.16);
  EXPECT_DOUBLE_EQ(Mark::letterSize(28), 15.68);
  EXPECT_DOUBLE_EQ(Mark::opacity(true), 0.45);
  EXPECT_DOUBLE_EQ(Mark::opacity(false), 1.0);
}

// A page's tile letter comes from its title, else from its site's name without "www."; an address's digits
// never stand for it.
TEST(Mark, SiteLetters) {
  struct Case {
    std::string title;
    std::optional<std::string> host;
    std::string letter;
  };
  const std::vector<Case> cases{
      {"Apple pie", std::string("127.0.0.1"), "A"},
      {"2048 \u2014 the game", std::string("127.0.0.1"), "T"},
      {"", std::string("www.example.org"), "E"},
      {"", std::string("127.0.0.1"), "\u2022"},
      {"", std::string("[::1]"), "\u2022"},
      {"", std::nullopt, "\u2022"},
  };
  for (const auto& c : cases) EXPECT_EQ(Mark::siteLetter(c.title, c.host), c.letter) << c.title;
}
