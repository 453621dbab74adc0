#pragma once
#include <memory>
#include <string>

#include "core/Lifetime.h"
#include "updater/FolderSwap.h"
#include "updater/InstalledCopy.h"
#include "updater/Updater.h"

typedef struct _SoupSession SoupSession;

namespace tolva {

// The updater's network and files: the signed feed, the archive streamed to the work folder with its
// progress, and the checks and swap on a worker thread whose outcome comes back to the main loop.
class ReleaseTransfers {
 public:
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
  struct Get;
  struct Download;
  void get(const std::string& address, unsigned timeout, std::function<void(bool ok, std::string body)> done);
  void proveAndSwap(const Release& release, FolderSwap::Downloaded downloaded, std::shared_ptr<int> lock,
                    Updater::Installed done);

  Settings settings_;
  InstalledCopy running_;
  SoupSession* session_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace tolva
