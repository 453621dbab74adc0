#include <gtest/gtest.h>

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
