#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "extensions/engine/MatchPatternSet.h"

namespace tolva {

// Files of an extension that web pages (and other extensions) may load. A Manifest V2 entry is a bare
// path glob open to every page; a Manifest V3 entry names the pages and extensions it is open to.
struct WebAccessibleResource {
  std::vector<std::string> resources;  // path globs inside the extension, "*" any run
  MatchPatternSet matches;
  std::vector<std::string> extensionIds;  // "*" for every extension
  bool anyPage = false;                   // a Manifest V2 entry
  bool useDynamicUrl = false;

  bool coversPath(std::string_view path) const;
  // Whether a page at requesterUrl (of the extension requesterId, when it is one) may load the path.
  bool allows(std::string_view path, std::string_view requesterUrl, std::string_view requesterId = {}) const;
};

}  // namespace tolva
