#include "app/ExtensionWiring.h"

#include "core/Clock.h"
#include "core/InterfaceLanguage.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "extensions/engine/ExtensionEngine.h"
#include "pages/SpaceStores.h"

namespace tolva {

ExtensionWiring::ExtensionWiring() {
  ExtensionEngine::Options options;
  // Extensions keep their pages' data in the shared store whatever space is current, each extension in
  // its own origin there.
  options.session = SpaceStores::shared().session(Space::defaultID);
  options.language = InterfaceLanguage::locale();
  options.sandboxFolders = {Storage::supportFolder() / "Extensions"};
  // Test runs get unpacked extensions' short alarm delays.
  options.testRun = Storage::isProbe();
  engine_ = std::make_unique<ExtensionEngine>(*this, Clock::main(), std::move(options));
}

ExtensionWiring::~ExtensionWiring() = default;

void ExtensionWiring::openNewTab(const ExtensionTabRequest& request, ExtensionContext&,
                                 std::function<void(ExtensionTab*)> done) {
  done(tabOpener ? tabOpener(request) : nullptr);
}

void ExtensionWiring::openNewWindow(const ExtensionWindowRequest& request, ExtensionContext&,
                                    std::function<void(ExtensionWindow*)> done) {
  done(windowOpener ? windowOpener(request) : nullptr);
}

void ExtensionWiring::openOptionsPage(ExtensionContext&, std::function<void()> done) { done(); }

void ExtensionWiring::promptForPermissions(const std::set<std::string>&, std::optional<int>, ExtensionContext&,
                                           std::function<void(PermissionAnswer)> done) {
  done({});
}

void ExtensionWiring::promptForPermissionToAccessURLs(const std::set<std::string>&, std::optional<int>,
                                                      ExtensionContext&, std::function<void(PermissionAnswer)> done) {
  done({});
}

void ExtensionWiring::promptForMatchPatterns(const std::set<std::string>&, std::optional<int>, ExtensionContext&,
                                             std::function<void(PermissionAnswer)> done) {
  done({});
}

void ExtensionWiring::didUpdateAction(ExtensionContext&) {}

void ExtensionWiring::presentPopup(ExtensionContext&, const std::string&, std::function<void()> done) { done(); }

void ExtensionWiring::sendNativeMessage(const nlohmann::json&, const std::string&, ExtensionContext&,
                                        std::function<void(nlohmann::json, std::string)> done) {
  done(nullptr, "Native messaging is not available.");
}

}  // namespace tolva
