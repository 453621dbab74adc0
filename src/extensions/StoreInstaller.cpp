/*
 * Turns pasted or clicked text into an installed store extension, one asynchronous step after
 * another. An install claims its id in StorePackages and starts the download; a successful fetch
 * leads to arrived, which has the staging folder prepared, reads the extension from it and hands
 * the delegate a StoreArrival. Refusals after the claim and the delegate's answer all come
 * together in end, which gives the claim back and reports the outcome.
 */
#include "extensions/StoreInstaller.h"

#include <system_error>

#include "core/InterfaceLanguage.h"
#include "extensions/PermissionDescriptions.h"
#include "extensions/StorePackages.h"
#include "extensions/StoreService.h"
#include "extensions/engine/Extension.h"

namespace tolva {

namespace fs = std::filesystem;

StoreInstaller::StoreInstaller(StoreInstallDelegate& delegate, StorePackages& packages, bool testRun,
                               std::string language)
    : delegate_(delegate), packages_(packages), testRun_(testRun), language_(std::move(language)) {}

std::optional<std::string> StoreInstaller::install(const std::string& text, bool ask) {
  const std::string id = StoreService::idIn(text);
  if (id.empty()) {
    delegate_.announce(CrxRefusal::of(CrxRefusal::Kind::notAnID).text());
    return std::nullopt;
  }
  if (delegate_.isInstalled(id)) {
    delegate_.announce(tr("Already installed"));
    return std::nullopt;
  }
  // A second install of the same id would share its staging folder.
  if (!packages_.begin(id)) {
    delegate_.announce(CrxRefusal::of(CrxRefusal::Kind::busy).text());
    return std::nullopt;
  }
  // Holds only the latest id: installs of different ids can overlap, and a later one replaces the
  // earlier here.
  busy_ = id;
  busyChanged.emit();
  // With ask false, only a test run gives false here; outside one the result is true whatever the
  // caller passed.
  const bool asks = ask || !testRun_;
  packages_.fetch(id, [this, alive = lifetime_.token(), id, asks](Result<void, CrxRefusal> fetched) {
    if (alive.expired()) return;
    if (!fetched) return end(id, fetched.error().text());
    arrived(id, asks);
  });
  return id;
}

void StoreInstaller::arrived(const std::string& id, bool ask) {
  // Dereferencing is sound because fetch reports success only after finding a staging path for
  // this id.
  const fs::path staging = *packages_.folder().staging(id);
  std::error_code ec;
  // Must come before the read, since preparation may patch the manifest that Extension::read and
  // the permission list depend on.
  if (auto prepared = delegate_.prepare(staging); !prepared) return end(id, prepared.error().message);
  auto extension = Extension::read(staging, language_, id);
  if (!extension || !extension->usable() || extension->id() != id) {
    fs::remove_all(staging, ec);
    // The unpack text stands when nothing could be read or an unusable extension lists no errors;
    // otherwise its first error replaces it.
    std::string why = CrxRefusal::of(CrxRefusal::Kind::unpack).text();
    if (extension && !extension->usable() && !extension->errors().empty())
      why = extension->errors().front();
    else if (extension && extension->usable())  // its manifest's key names another extension
      why = CrxRefusal::of(CrxRefusal::Kind::unsignedOrWrong).text();
    return end(id, why);
  }
  StoreArrival arrival;
  arrival.id = id;
  arrival.staging = staging;
  arrival.folder = *packages_.folder().folder(id);
  arrival.name = extension->name().empty() ? id : extension->name();
  arrival.version = extension->version().empty() ? "?" : extension->version();
  arrival.permissions = PermissionDescriptions::permissionList(*extension, staging);
  arrival.ask = ask;
  arrival.question = InstallQuestion::toInstall(arrival.name, PermissionDescriptions::lines(*extension, staging));
  // Copied because arrival is moved away below while the callback still needs the name.
  const std::string name = arrival.name;
  delegate_.finish(std::move(arrival), [this, alive = lifetime_.token(), id, name](StoreInstallDelegate::Finished how,
                                                                                   std::string text) {
    if (alive.expired()) return;
    switch (how) {
      case StoreInstallDelegate::Finished::installed:
        return end(id, tr("%@ is installed", {name}));
      case StoreInstallDelegate::Finished::notStarted:
        return end(id, tr("%@ is installed, but WebKit couldn't start it", {name}));
      case StoreInstallDelegate::Finished::declined:
        return end(id, {});
      case StoreInstallDelegate::Finished::failed:
        return end(id, text);
    }
  });
}

// The claim is released before the signals and the toast, so a handler of ended can already start
// the same id again. busy_ is cleared only if it still names this id, not a later install.
void StoreInstaller::end(const std::string& id, const std::string& text) {
  packages_.end(id);
  if (busy_ == id) {
    busy_.reset();
    busyChanged.emit();
  }
  if (!text.empty()) delegate_.announce(text);
  ended.emit(id, text);
}

}  // namespace tolva
