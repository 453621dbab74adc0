#pragma once
#include <map>
#include <string>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "platform/PowerKeeper.h"

namespace tolva {

// power.requestKeepAwake, power.releaseKeepAwake and power.reportActivity: at most one hold per
// extension, replaced by a newer request and let go when the extension releases it or stops running
// (switched off, removed, reloaded).
class PowerCalls : public BrowserCallGroup {
 public:
  // `stopped` tells the id of an extension that stops running (the engine's unload).
  PowerCalls(PowerKeeper& keeper, sigc::signal<void(const std::string&)>& stopped);
  ~PowerCalls() override;
  PowerCalls(const PowerCalls&) = delete;
  PowerCalls& operator=(const PowerCalls&) = delete;

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // The extension stopped running: its hold goes.
  void forget(const std::string& extensionId);
  // How many holds are kept (one per extension at most).
  std::size_t holds() const { return holds_.size(); }

 private:
  PowerKeeper& keeper_;
  std::map<std::string, unsigned> holds_;  // extension id → cookie
  sigc::connection stopped_;
};

}  // namespace tolva
