#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Result.h"

using namespace tolva;

namespace {

Result<int> half(int n) {
  if (n % 2 != 0) return Error{"odd: " + std::to_string(n)};
  return n / 2;
}

Result<void> even(int n) {
  if (n % 2 != 0) return Error{"odd"};
  return {};
}

enum class Kind { busy, gone };

}  // namespace

TEST(Result, HoldsTheValueOrTheErrorThatSaysWhy) {
  const auto good = half(8);
  ASSERT_TRUE(good.ok());
  EXPECT_TRUE(static_cast<bool>(good));
  EXPECT_EQ(*good, 4);
  EXPECT_EQ(good.value_or(-1), 4);

  const auto bad = half(7);
  ASSERT_FALSE(bad.ok());
  EXPECT_FALSE(static_cast<bool>(bad));
  EXPECT_EQ(bad.error().message, "odd: 7");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, VoidIsSuccessUnlessGivenAnError) {
  EXPECT_TRUE(even(2).ok());
  ASSERT_FALSE(even(3).ok());
  EXPECT_EQ(even(3).error(), Error{"odd"});
}

TEST(Result, CarriesAnErrorTypeOfItsOwnAndMoveOnlyValues) {
  Result<std::unique_ptr<int>, Kind> made = std::make_unique<int>(5);
  ASSERT_TRUE(made.ok());
  auto taken = std::move(made).value();
  EXPECT_EQ(*taken, 5);

  Result<std::string, Kind> refused = Kind::gone;
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), Kind::gone);

  Result<void, Kind> busy = Kind::busy;
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), Kind::busy);
}
