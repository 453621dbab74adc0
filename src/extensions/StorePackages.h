#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <sigc++/signal.h>

#include "core/Lifetime.h"
#include "core/Result.h"
#include "extensions/CrxRefusal.h"
#include "extensions/ExtensionsFolder.h"
#include "extensions/StoreService.h"
#include "extensions/StoreTransfer.h"

namespace tolva {

// Store packages fetched, checked and unpacked into their staging folder, for installs and updates
// alike. It also keeps which ids have work running, so that two installs (or an install and an update)
// of one extension never share a staging folder.
class StorePackages {
 public:
  StorePackages(ExtensionsFolder folder, StoreService service);

  const ExtensionsFolder& folder() const { return folder_; }
  const StoreService& service() const { return service_; }
  StoreTransfer& transfer() { return transfer_; }

  // Claims the id for a piece of work; false when work on it is running already.
  bool begin(const std::string& id);
  void end(const std::string& id);
  bool busy(const std::string& id) const { return running_.count(id) > 0; }
  const std::set<std::string>& running() const { return running_; }
  sigc::signal<void()> runningChanged;

  // Downloads the id's package (capped), checks it for the id and unpacks it into the id's staging
  // folder. `done` runs on the main loop with success or the refusal; on a failure nothing new is left.
  void fetch(const std::string& id, std::function<void(Result<void, CrxRefusal>)> done);
  // Success when a finished download's body is the package, else the refusal.
  static Result<void, CrxRefusal> judgeDownload(const StoreTransfer::Result& result);

 private:
  ExtensionsFolder folder_;
  StoreService service_;
  StoreTransfer transfer_;
  std::set<std::string> running_;
  Lifetime lifetime_;
};

}  // namespace tolva
