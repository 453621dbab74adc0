#include "extensions/engine/UrlGlob.h"

namespace tolva {

bool UrlGlob::wildcardMatch(std::string_view pattern, std::string_view text, bool questionIsWild) {
  // Greedy match with one backtrack point: linear enough for URL-sized input, never exponential.
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == text[t] || (questionIsWild && pattern[p] == '?'))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tolva
