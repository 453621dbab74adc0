#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "extensions/StoreArrival.h"

namespace tolva {

// What store installs and updates ask of the extension manager.
class StoreInstallDelegate {
 public:
  // How the manager finished an arrival.
  enum class Finished {
    installed,   // recorded and started
    notStarted,  // recorded, but the engine could not start it
    declined,    // the person said no; the staging folder is gone, nothing recorded
    failed,      // see the text; what the manager left on disk is its own business
  };
  // One installed store extension as the update check sees it.
  struct Record {
    std::string id;
    std::string name;
    std::string version;
    std::vector<std::string> permissions;
  };

  virtual ~StoreInstallDelegate() = default;
  virtual bool isInstalled(const std::string& id) const = 0;
  // Our own preparation of an unpacked folder before it is read (its manifest patched, ".tolva-added"
  // written), or the text of what went wrong.
  virtual Result<void> prepare(const std::filesystem::path& staging) { return {}; }
  // Ask, move in, record, load; `done` runs once, on the main loop, with the outcome and its text.
  virtual void finish(StoreArrival arrival, std::function<void(Finished, std::string)> done) = 0;
  // The store-installed extensions, enabled or not.
  virtual std::vector<Record> storeRecords() const = 0;
  // A toast.
  virtual void announce(const std::string& text) = 0;
  // A line for the log (update failures, which are never shown).
  virtual void log(const std::string& line) = 0;
};

}  // namespace tolva
