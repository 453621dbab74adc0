/*
 * Keeps match patterns in the order added and answers for them together. Parsing goes through
 * add(), which drops repeated texts; an empty set matches nothing.
 */
#include "extensions/engine/MatchPatternSet.h"

#include <algorithm>

namespace tolva {

MatchPatternSet MatchPatternSet::parse(const std::vector<std::string>& texts, std::vector<std::string>* rejected) {
  MatchPatternSet set;
  for (const auto& text : texts) {
    if (auto pattern = MatchPattern::parse(text))
      set.add(std::move(*pattern));
    else if (rejected)
      rejected->push_back(text);
  }
  return set;
}

// The text decides what is a duplicate, so two spellings with the same reach are both kept. It is
// copied into held_ before the pattern is moved away.
void MatchPatternSet::add(MatchPattern pattern) {
  if (held_.insert(pattern.text()).second) patterns_.push_back(std::move(pattern));
}

bool MatchPatternSet::matches(std::string_view url) const {
  return std::any_of(patterns_.begin(), patterns_.end(), [&](const MatchPattern& p) { return p.matches(url); });
}

bool MatchPatternSet::matchesAllHosts() const {
  return std::any_of(patterns_.begin(), patterns_.end(), [](const MatchPattern& p) { return p.matchesAllHosts(); });
}

std::vector<std::string> MatchPatternSet::texts() const {
  std::vector<std::string> out;
  for (const auto& p : patterns_) out.push_back(p.text());
  return out;
}

std::vector<std::string> MatchPatternSet::hosts() const {
  std::vector<std::string> out;
  for (const auto& p : patterns_) {
    // These patterns carry no host to name.
    if (p.scheme() == "file" || p.scheme() == "urn") continue;
    std::string host = p.matchesAllHosts() ? "*" : (p.matchesSubdomains() ? "*." : "") + p.host();
    if (std::find(out.begin(), out.end(), host) == out.end()) out.push_back(host);
  }
  return out;
}

}  // namespace tolva
