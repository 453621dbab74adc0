#pragma once
#include <string>

namespace tolva {

struct ContentScript;

// What WebKit's URL patterns cannot say about a content script is checked by the script itself, in the
// page: include and exclude globs, and frames without an address of their own (about:blank, about:srcdoc;
// with matchOriginAsFallback also blob: and data:) that go by the address of the frame that made them.
// The check repeats the engine's own match patterns and globs in JavaScript.
class ContentScriptGuard {
 public:
  // Whether the entry needs a check in the page.
  static bool needed(const ContentScript& entry);
  // Whether the entry reaches frames without an address of their own: such entries are given to WebKit
  // without URL patterns, and the check does all the matching.
  static bool reachesCreatorFrames(const ContentScript& entry);
  // An expression: a function (url) => boolean saying whether the entry's matches, exclusions and globs
  // take that address.
  static std::string test(const ContentScript& entry);
  // The sources run only where the entry applies, in one block (declarations of one file stay visible to
  // the files after it).
  static std::string wrap(const ContentScript& entry, const std::string& sources);
  // A script that adds the style sheet text to the document where the entry applies.
  static std::string sheet(const ContentScript& entry, const std::string& css);
};

}  // namespace tolva
