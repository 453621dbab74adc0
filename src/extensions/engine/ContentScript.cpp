/*
 * Decides whether a content script entry covers an address: appliesToFrame picks the address that
 * counts, the frame's own or its creator's, and leaves the patterns and globs to appliesTo.
 */
#include "extensions/engine/ContentScript.h"

#include <algorithm>

#include "core/UrlBits.h"

namespace tolva {

bool ContentScript::appliesTo(std::string_view url) const {
  if (!matches.matches(url) || excludeMatches.matches(url)) return false;
  auto hit = [&](const UrlGlob& glob) { return glob.matches(url); };
  // none_of is true for an empty list, so without the empty test an entry with no include globs
  // would cover nothing.
  if (!includeGlobs.empty() && std::none_of(includeGlobs.begin(), includeGlobs.end(), hit)) return false;
  return std::none_of(excludeGlobs.begin(), excludeGlobs.end(), hit);
}

bool ContentScript::appliesToFrame(std::string_view url, std::string_view creatorUrl, bool mainFrame) const {
  if (!mainFrame && !allFrames) return false;
  const auto scheme = UrlBits::scheme(std::string(url)).value_or("");
  if (scheme == "about") return (matchAboutBlank || matchOriginAsFallback) && appliesTo(creatorUrl);
  if (scheme == "blob" || scheme == "data" || scheme == "filesystem") return matchOriginAsFallback && appliesTo(creatorUrl);
  return appliesTo(url);
}

}  // namespace tolva
