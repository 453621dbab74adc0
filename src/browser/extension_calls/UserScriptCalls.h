#pragma once
#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

// userScripts.file, list, save, world and worlds: the browser's half of the user scripts the shim
// registers as content scripts. Everything is kept in the calling extension's own folder.
class UserScriptCalls : public BrowserCallGroup {
 public:
  void call(const BrowserCall& call, ExtensionReply reply) override;
};

}  // namespace tolva
