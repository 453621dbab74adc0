/*
 * Downloads a store package, judges the response, opens it for the expected id and unpacks it into
 * staging, stopping at the first refusal. The set of running ids is separate from that: fetch
 * neither claims nor releases, so callers put begin before it and end after the work.
 */
#include "extensions/StorePackages.h"

#include "extensions/CrxPackage.h"

namespace tolva {

StorePackages::StorePackages(ExtensionsFolder folder, StoreService service)
    : folder_(std::move(folder)), service_(std::move(service)) {}

bool StorePackages::begin(const std::string& id) {
  if (!running_.insert(id).second) return false;
  runningChanged.emit();
  return true;
}

void StorePackages::end(const std::string& id) {
  if (running_.erase(id)) runningChanged.emit();
}

Result<void, CrxRefusal> StorePackages::judgeDownload(const StoreTransfer::Result& result) {
  // The order matters: status means nothing without a response, and an oversized download arrives
  // with its body cleared, so testing for empty first would report the wrong refusal.
  if (!result.reached) return CrxRefusal{CrxRefusal::Kind::transport, 0, result.error};
  if (result.tooLarge) return CrxRefusal::of(CrxRefusal::Kind::tooLarge);
  if (result.status < 200 || result.status > 299) return CrxRefusal{CrxRefusal::Kind::download, result.status, {}};
  if (result.body.empty()) return CrxRefusal::of(CrxRefusal::Kind::empty);
  return {};
}

void StorePackages::fetch(const std::string& id, std::function<void(Result<void, CrxRefusal>)> done) {
  auto staging = folder_.staging(id);
  // Refused through done before fetch returns, unlike the outcomes of a started transfer.
  if (!ExtensionsFolder::isStoreId(id) || !staging) {
    done(CrxRefusal::of(CrxRefusal::Kind::notAnID));
    return;
  }
  transfer_.get(service_.packageURL(id), StoreTransfer::maxPackageBytes,
                [alive = lifetime_.token(), id, staging = *staging, done = std::move(done)](StoreTransfer::Result result) {
                  if (alive.expired()) return;
                  if (auto judged = judgeDownload(result); !judged) return done(judged);
                  const auto opened = CrxPackage::open(result.body, id);
                  if (!opened.ok()) return done(opened.error());
                  done(CrxPackage::unpack(*opened, staging));
                });
}

}  // namespace tolva
