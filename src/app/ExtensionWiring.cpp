#include "app/ExtensionWiring.h"

#include <glib.h>

#include <filesystem>

#include "browser/BrowserCallDispatcher.h"
#include "browser/ExtensionManager.h"
#include "browser/PermissionCalls.h"
#include "browser/SettingCalls.h"
#include "browser/ExtensionQuestions.h"
#include "controls/QuestionWindow.h"
#include "core/Clock.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "extensions/ExtensionPreparation.h"
#include "extensions/ExtensionShim.h"
#include "extensions/ExtensionStore.h"
#include "extensions/ExtensionsFolder.h"
#include "extensions/engine/ExtensionEngine.h"
#include "pages/SpaceStores.h"

namespace tolva {

ExtensionWiring::ExtensionWiring()
    : manager_(std::make_unique<ExtensionManager>(ExtensionsFolder(ExtensionsFolder::defaultRoot()), Clock::main(),
                                                  Storage::defaults(), Storage::isProbe())),
      preparation_(std::make_unique<ExtensionPreparation>(ExtensionShim::program())) {
  manager_->usePreparation(preparation_.get());
  calls_ = std::make_unique<BrowserCallDispatcher>(*manager_, Storage::defaults());
  permissionCalls_ = std::make_unique<PermissionCalls>(Storage::defaults());
  settingCalls_ = std::make_unique<SettingCalls>(Storage::defaults(), [] { return Preferences::shared().savesPasswords.get(); });
  calls_->plug(BrowserCallDispatcher::Group::permissions, permissionCalls_.get());
  calls_->plug(BrowserCallDispatcher::Group::settings, settingCalls_.get());
  ExtensionEngine::Options options;
  // Extensions keep their pages' data in the shared store whatever space is current, each extension in
  // its own origin there.
  options.session = SpaceStores::shared().session(Space::defaultID);
  options.language = InterfaceLanguage::locale();
  options.sandboxFolders = {ExtensionsFolder::defaultRoot()};
  // Test runs get unpacked extensions' short alarm delays.
  options.testRun = Storage::isProbe();
  engine_ = std::make_unique<ExtensionEngine>(*manager_, Clock::main(), std::move(options));
  manager_->useEngine(*engine_);
  store_ = std::make_unique<ExtensionStore>(*manager_, ExtensionsFolder(ExtensionsFolder::defaultRoot()),
                                            Storage::defaults(), Storage::isProbe(), InterfaceLanguage::locale());
  manager_->useStore(&store_->installer(), &store_->packages());
}

// Each test extension gets an id made from its folder's name.
void ExtensionWiring::loadTestExtensions() {
  const char* list = g_getenv("TOLVA_TEST_EXTENSIONS");
  if (!Storage::isProbe() || !list) return;
  std::string rest = list;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (folder.empty()) continue;
    char id[16];
    g_snprintf(id, sizeof id, "%08x", g_str_hash(std::filesystem::path(folder).filename().c_str()));
    std::string error;
    if (!engine_->load(folder, std::string("local-") + id, &error))
      g_warning("Test extension %s did not load: %s", folder.c_str(), error.c_str());
  }
}

ExtensionWiring::~ExtensionWiring() {
  calls_.reset();
  permissionCalls_.reset();
  settingCalls_.reset();
  // The engine may still ask its delegate while it goes: the manager stays until after it.
  manager_->useStore(nullptr, nullptr);
  store_.reset();
  manager_->leaveEngine();
  engine_.reset();
  manager_->usePreparation(nullptr);
  manager_.reset();
}

void ExtensionWiring::fillServices(BrowserServices& services) { manager_->fillServices(services); }

void ExtensionWiring::attach(Browser& browser) { manager_->attach(browser); }

void ExtensionWiring::windowReady(Gtk::Window&) {
  // Each question finds the browser window when its turn comes: the one at start may be gone by then.
  manager_->questions().setPresenter([](const ExtensionQuestions::Question& question, std::function<void(bool)> answer) {
    QuestionWindow::show(nullptr, question.title, question.detail, question.yes, question.no, std::move(answer));
  });
  manager_->startUp();
  // Once per run, after the start-up loads; it does nothing when the last check is recent.
  if (!updatesChecked_) {
    updatesChecked_ = true;
    store_->updater().checkForUpdates(Storage::defaults(), Clock::main().wallNow());
  }
}

void ExtensionWiring::detach() {
  manager_->questions().setPresenter(nullptr);
  manager_->detach();
}

}  // namespace tolva
