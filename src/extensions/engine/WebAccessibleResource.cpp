/*
 * Answers whether a requester may load an extension's file: a path glob must fit first, then any
 * one grant is enough.
 */
#include "extensions/engine/WebAccessibleResource.h"

#include <algorithm>

#include "extensions/engine/UrlGlob.h"

namespace tolva {

bool WebAccessibleResource::coversPath(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::any_of(resources.begin(), resources.end(), [&](const std::string& glob) {
    std::string_view g = glob;
    while (!g.empty() && g.front() == '/') g.remove_prefix(1);
    return UrlGlob::wildcardMatch(g, path, false);
  });
}

bool WebAccessibleResource::allows(std::string_view path, std::string_view requesterUrl, std::string_view requesterId) const {
  if (!coversPath(path)) return false;
  if (anyPage) return true;
  // Without a requester id this is skipped, so "*" alone admits no ordinary page.
  if (!requesterId.empty() && std::any_of(extensionIds.begin(), extensionIds.end(),
                                          [&](const std::string& id) { return id == "*" || id == requesterId; }))
    return true;
  return matches.matches(requesterUrl);
}

}  // namespace tolva
