// An extension's match patterns and the addresses they are tried on: the first line is the pattern, the
// second a pattern it is compared with, the rest addresses.
#include <cstdlib>
#include <string>

#include "../FuzzTarget.h"
#include "extensions/engine/MatchPattern.h"

TOLVA_FUZZ_TARGET("match-pattern") {
  using namespace tolva;
  auto line = [&bytes]() {
    auto end = bytes.find('\n');
    std::string_view first = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    return first;
  };
  std::string error;
  auto pattern = MatchPattern::parse(line(), &error);
  auto other = MatchPattern::parse(line());
  if (pattern && other && *pattern == *other && !pattern->contains(*other)) std::abort();
  while (!bytes.empty()) {
    auto url = line();
    (void)MatchPattern::hostOf(url);
    if (pattern) (void)pattern->matches(url);
  }
}
