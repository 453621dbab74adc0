#include "app/ExtensionWiring.h"

#include "browser/ExtensionManager.h"
#include "browser/ExtensionQuestions.h"
#include "controls/QuestionWindow.h"
#include "core/Clock.h"
#include "core/InterfaceLanguage.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "extensions/ExtensionsFolder.h"
#include "extensions/engine/ExtensionEngine.h"
#include "pages/SpaceStores.h"

namespace tolva {

ExtensionWiring::ExtensionWiring()
    : manager_(std::make_unique<ExtensionManager>(ExtensionsFolder(ExtensionsFolder::defaultRoot()), Clock::main(),
                                                  Storage::defaults(), Storage::isProbe())) {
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
}

ExtensionWiring::~ExtensionWiring() {
  // The engine may still ask its delegate while it goes: the manager stays until after it.
  manager_->leaveEngine();
  engine_.reset();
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
}

void ExtensionWiring::detach() {
  manager_->questions().setPresenter(nullptr);
  manager_->detach();
}

}  // namespace tolva
