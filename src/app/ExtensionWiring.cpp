#include "app/ExtensionWiring.h"

#include <cstdlib>
#include <glib.h>

#include "core/Clock.h"
#include "core/InterfaceLanguage.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "extensions/engine/ExtensionEngine.h"
#include "extensions/engine/ExtensionID.h"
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
  loadTestExtensions();
}

// Test runs may name unpacked extension folders to load at start (colon-separated), until installed
// extensions load by themselves.
void ExtensionWiring::loadTestExtensions() {
  const char* list = std::getenv("TOLVA_TEST_EXTENSIONS");
  if (!Storage::isProbe() || !list) return;
  std::string rest = list;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (folder.empty()) continue;
    std::string error;
    if (!engine_->load(folder, ExtensionID::newUnpacked(), &error))
      g_warning("Test extension %s not loaded: %s", folder.c_str(), error.c_str());
  }
}

ExtensionWiring::~ExtensionWiring() = default;

void ExtensionWiring::openNewTab(const ExtensionTabRequest&, ExtensionContext&,
                                 std::function<void(ExtensionTab*)> done) {
  done(nullptr);
}

void ExtensionWiring::openNewWindow(const ExtensionWindowRequest&, ExtensionContext&,
                                    std::function<void(ExtensionWindow*)> done) {
  done(nullptr);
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
