#pragma once
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "extensions/engine/MatchPattern.h"

namespace tolva {

// A list of match patterns that matches a URL when any of them does.
class MatchPatternSet {
 public:
  MatchPatternSet() = default;
  // Parses each text; the malformed ones are left out and, when rejected is given, listed there.
  static MatchPatternSet parse(const std::vector<std::string>& texts, std::vector<std::string>* rejected = nullptr);

  void add(MatchPattern pattern);
  bool matches(std::string_view url) const;
  bool matchesAllHosts() const;
  bool empty() const { return patterns_.empty(); }
  size_t size() const { return patterns_.size(); }
  const std::vector<MatchPattern>& patterns() const { return patterns_; }
  std::vector<std::string> texts() const;
  // The distinct hosts named, "*" for a pattern that reaches every host.
  std::vector<std::string> hosts() const;

 private:
  std::vector<MatchPattern> patterns_;
  // The texts held, so that adding stays cheap in a set of tens of thousands.
  std::unordered_set<std::string> held_;
};

}  // namespace tolva
