#pragma once
#include "browser/extension_calls/BrowserCall.h"
#include "extensions/engine/ExtensionCall.h"

namespace tolva {

// The answering side of one group of the namespaces the browser fills in for extensions (permissions,
// settings objects, bookmarks…). The dispatcher hands it the calls its index gives the group, after the
// shared gates; the reply carries the member's value (null for none) or the sentence of a refusal.
class BrowserCallGroup {
 public:
  virtual ~BrowserCallGroup() = default;
  virtual void call(const BrowserCall& call, ExtensionReply reply) = 0;
};

}  // namespace tolva
