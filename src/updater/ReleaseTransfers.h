#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Lifetime.h"
#include "updater/FolderSwap.h"
#include "updater/InstalledCopy.h"
#include "updater/Updater.h"

typedef struct _GCancellable GCancellable;

namespace tolva {

// The updater's network and files: the signed feed, the archive streamed to the work folder with its
// progress, and the checks and swap, each on a worker thread whose outcome comes back to the main loop.
// Every transfer is bounded by what it can be: a feed and a signature by a few kilobytes, the archive by
// the length the signed feed states.
class ReleaseTransfers {
 public:
  static constexpr std::int64_t feedBytes = 256 << 10;
  static constexpr std::int64_t signatureBytes = 4 << 10;
  static constexpr std::int64_t archiveBytes = std::int64_t(1) << 30;  // a feed that states no length

  struct Settings {
    std::string feedAddress;
    std::string publicKey;
    bool allowHttp = false;  // a test run's own feed on the local machine
    std::string haltAt;      // a test run: the install step at which the process kills itself, as a crash would
    bool noExchange = false;  // a test run: the file system refuses to exchange folders, as FUSE does
  };

  ReleaseTransfers(Settings settings, InstalledCopy running);
  ~ReleaseTransfers();
  ReleaseTransfers(const ReleaseTransfers&) = delete;
  ReleaseTransfers& operator=(const ReleaseTransfers&) = delete;

  const Settings& settings() const { return settings_; }
  // The feed, its signature proved with the release key; or why there is none.
  void fetch(Updater::Found done);
  void install(const Release& release, std::function<void(double)> progress, Updater::Installed done);
  // How a refusal of the checks or the swap is told.
  static Updater::Failure failureOf(FolderSwap::Refused refused);
  // The services an Updater takes, bound to this object.
  Updater::Services services();

 private:
  struct Transfer;
  enum class Got { whole, failed, oversized };
  // Runs the transfer off the main loop, cancelled after `seconds` unless 0; `done` on the main loop.
  void start(std::shared_ptr<Transfer> transfer, unsigned seconds, std::function<void(Transfer&)> done);
  void get(const std::string& address, unsigned timeout, std::int64_t limit,
           std::function<void(Got got, std::string body)> done);
  void proveAndSwap(const Release& release, FolderSwap::Downloaded downloaded, std::shared_ptr<int> lock,
                    Updater::Installed done);

  Settings settings_;
  InstalledCopy running_;
  std::vector<GCancellable*> running_transfers_;
  Lifetime lifetime_;
};

}  // namespace tolva
