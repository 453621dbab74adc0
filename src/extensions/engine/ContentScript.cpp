#include "extensions/engine/ContentScript.h"

#include <algorithm>

namespace tolva {

bool ContentScript::appliesTo(std::string_view url) const {
  if (!matches.matches(url) || excludeMatches.matches(url)) return false;
  auto hit = [&](const UrlGlob& glob) { return glob.matches(url); };
  if (!includeGlobs.empty() && std::none_of(includeGlobs.begin(), includeGlobs.end(), hit)) return false;
  return std::none_of(excludeGlobs.begin(), excludeGlobs.end(), hit);
}

}  // namespace tolva
