#pragma once
#include <string>
#include <vector>

#include "places/Bookmark.h"

namespace tolva::test {

// A bookmark tree as titles, folders with their contents in brackets: "A[a1 B[]] x".
inline std::string outline(const std::vector<Bookmark>& nodes) {
  std::string out;
  for (const auto& node : nodes) {
    if (!out.empty()) out += ' ';
    out += node.title;
    if (node.children) out += '[' + outline(*node.children) + ']';
  }
  return out;
}

}  // namespace tolva::test
