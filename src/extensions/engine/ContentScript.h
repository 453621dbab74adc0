#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "extensions/engine/MatchPatternSet.h"
#include "extensions/engine/UrlGlob.h"

namespace tolva {

// One "content_scripts" entry: which pages and frames get which scripts and style sheets, and when.
struct ContentScript {
  enum class RunAt { documentStart, documentEnd, documentIdle };
  enum class World { isolated, main };

  MatchPatternSet matches;
  MatchPatternSet excludeMatches;
  std::vector<UrlGlob> includeGlobs;
  std::vector<UrlGlob> excludeGlobs;
  std::vector<std::string> js;
  std::vector<std::string> css;
  bool allFrames = false;
  bool matchAboutBlank = false;
  bool matchOriginAsFallback = false;
  RunAt runAt = RunAt::documentIdle;
  World world = World::isolated;

  // A URL is covered when a pattern matches and no exclusion does, and, when there are include globs,
  // one of them matches too.
  bool appliesTo(std::string_view url) const;
  // For a frame: subframes only with allFrames; an about: frame goes by the frame that made it when
  // matchAboutBlank (or matchOriginAsFallback) says so; blob:, data: and filesystem: frames likewise, only
  // with matchOriginAsFallback.
  bool appliesToFrame(std::string_view url, std::string_view creatorUrl, bool mainFrame) const;
};

}  // namespace tolva
