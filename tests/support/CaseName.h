#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolva::test {

// A readable name for one row of a case table: letters and digits of the row's printed form, every other
// run of characters one '_'. The row number leads, so rows that print alike (or blank) stay distinct and
// the list keeps the table's order.
inline std::string caseName(std::size_t index, std::string_view text) {
  constexpr std::size_t longest = 60;
  std::string name = std::to_string(index);
  bool gap = true;
  for (char ch : text) {
    if (name.size() >= longest) break;
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      if (gap) name += '_';
      name += ch;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

// Name generator for INSTANTIATE_TEST_SUITE_P: each row named by how it prints (its PrintTo).
struct PrintedName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return caseName(info.index, ::testing::PrintToString(info.param));
  }
};

}  // namespace tolva::test
