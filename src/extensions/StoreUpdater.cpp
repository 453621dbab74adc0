/*
 * Asks the store's service about installed extensions and carries a newer version through to the
 * delegate. checkForUpdates starts one chain per record: update sends the query, offered claims
 * the id, fetches and prepares the package, and hands a StoreArrival to the delegate. The later
 * steps run in callbacks, each holding a lifetime token and returning silently once this object is
 * gone. After packages_.begin succeeds, a path that still finds the object alive calls
 * packages_.end before it reports through ended.
 */
#include "extensions/StoreUpdater.h"

#include <regex>
#include <system_error>

#include "core/Defaults.h"
#include "extensions/ExtensionVersion.h"
#include "extensions/PermissionDescriptions.h"
#include "extensions/StorePackages.h"
#include "extensions/engine/Extension.h"

namespace tolva {

namespace fs = std::filesystem;

StoreUpdater::StoreUpdater(StoreInstallDelegate& delegate, StorePackages& packages, std::string language)
    : delegate_(delegate), packages_(packages), language_(std::move(language)) {}

bool StoreUpdater::due(std::optional<double> lastChecked, double now) {
  if (!lastChecked) return true;
  // Strictly greater: after a check at 1000 the next one is due past 73000, not at it.
  return now - *lastChecked > intervalSeconds;
}

std::optional<std::string> StoreUpdater::offeredVersion(std::string_view answer) {
  static const std::regex tagPattern("<updatecheck\\b[^>]*>");
  static const std::regex versionPattern("\\bversion=\"([^\"]+)\"");
  const std::string text(answer);
  std::smatch tag;
  if (!std::regex_search(text, tag, tagPattern)) return std::nullopt;
  // A named copy, because the version match below keeps iterators into this string. The search
  // stays inside the one tag: <updatecheck status="ok" version="1.2.0"/> gives 1.2.0.
  const std::string inside = tag.str();
  if (inside.find("status=\"ok\"") == std::string::npos) return std::nullopt;
  std::smatch version;
  if (!std::regex_search(inside, version, versionPattern)) return std::nullopt;
  return version.str(1);
}

bool StoreUpdater::checkForUpdates(Defaults& store, double now) {
  if (!due(store.number(checkedKey), now)) return false;
  // Stamped before any update runs: a check that fails waits for the next interval.
  store.set(checkedKey, now);
  // The updates run on independently; their results arrive later through ended, so true says
  // nothing about their success.
  for (const auto& record : delegate_.storeRecords()) update(record);
  return true;
}

void StoreUpdater::update(const StoreInstallDelegate::Record& record) {
  // A record turned away here gets no ended signal.
  if (!ExtensionsFolder::isStoreId(record.id)) return;
  const std::string query = packages_.service().updateQueryURL(record.id, record.version);
  // The record is captured by value, since the answer may come after the caller's reference has
  // gone.
  packages_.transfer().get(query, StoreTransfer::maxAnswerBytes,
                           [this, alive = lifetime_.token(), record](StoreTransfer::Result result) {
                             if (alive.expired()) return;
                             std::optional<std::string> version;
                             // A failed or oversized transfer leaves the version empty and so ends
                             // like an answer with no offer: ended with false and no log line.
                             if (result.reached && !result.tooLarge) version = offeredVersion(result.body);
                             // Compared as numbers: an older or equal version never replaces the one installed.
                             if (!version || !ExtensionVersion::isNewer(*version, record.version)) {
                               ended.emit(record.id, false);
                               return;
                             }
                             offered(record, *version);
                           });
}

void StoreUpdater::offered(const StoreInstallDelegate::Record& record, const std::string& version) {
  const std::string id = record.id;
  // An install, reload or other update of the same extension is running: this one waits for next time.
  if (!packages_.begin(id)) return fail(id, CrxRefusal::of(CrxRefusal::Kind::busy).text());
  // From here the id is claimed, and the branches below must release it before they report.
  packages_.fetch(id, [this, alive = lifetime_.token(), record, version](Result<void, CrxRefusal> fetched) {
    if (alive.expired()) return;
    const std::string& id = record.id;
    if (!fetched) {
      // Released before fail, so the id is free by the time listeners of ended run.
      packages_.end(id);
      return fail(id, fetched.error().text());
    }
    const fs::path staging = *packages_.folder().staging(id);
    // Preparing comes before reading, so the checks below judge the folder as it stands after
    // preparation.
    if (auto prepared = delegate_.prepare(staging); !prepared) {
      packages_.end(id);
      return fail(id, prepared.error().message);
    }
    auto extension = Extension::read(staging, language_, id);
    std::error_code ec;
    // Compared with the installed version, not the announced one: with 1.9 installed and 2.1
    // announced, a package carrying 2.0 still passes.
    if (!extension || !extension->usable() || extension->id() != id ||
        !ExtensionVersion::isNewer(extension->version(), record.version)) {
      // The package itself must carry a newer version; an announcement alone is not enough.
      fs::remove_all(staging, ec);
      packages_.end(id);
      const std::string why = extension && !extension->errors().empty() ? extension->errors().front()
                                                                         : "not a newer version of the extension";
      return fail(id, why);
    }
    StoreArrival arrival;
    arrival.id = id;
    arrival.staging = staging;
    arrival.folder = *packages_.folder().folder(id);
    arrival.name = record.name.empty() ? id : record.name;
    arrival.version = extension->version();
    arrival.permissions = PermissionDescriptions::permissionList(*extension, staging);
    arrival.update = true;
    // The question below is built either way; this flag says whether the permissions grew beyond
    // the recorded ones.
    arrival.ask = PermissionDescriptions::grew(record.permissions, arrival.permissions);
    arrival.question = InstallQuestion::toUpdate(arrival.name, PermissionDescriptions::lines(*extension, staging));
    // The arrival is moved away and record belongs to the outer callback, so the inner one takes
    // its own copy of id.
    delegate_.finish(std::move(arrival), [this, alive, id](StoreInstallDelegate::Finished how, std::string text) {
      if (alive.expired()) return;
      packages_.end(id);
      // notStarted counts as applied too. An outcome other than these two and failed ends with
      // false but leaves no log line.
      const bool applied = how == StoreInstallDelegate::Finished::installed ||
                           how == StoreInstallDelegate::Finished::notStarted;
      if (how == StoreInstallDelegate::Finished::failed) return fail(id, text);
      ended.emit(id, applied);
    });
  });
}

// Does not release the id: a caller that has claimed it must call packages_.end first.
void StoreUpdater::fail(const std::string& id, const std::string& why) {
  delegate_.log("Extensions: update of " + id + " failed: " + why);
  ended.emit(id, false);
}

}  // namespace tolva
