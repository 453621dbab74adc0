#include "app/ExtensionWiring.h"

#include <glib.h>

#include <filesystem>

#include "browser/BrowserCallDispatcher.h"
#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>

#include "browser/ExtensionManager.h"
#include "browser/PermissionCalls.h"
#include "browser/SettingCalls.h"
#include "browser/DownloadCalls.h"
#include "browser/BrowsingDataCalls.h"
#include "pages/PageView.h"
#include "pages/SharedSiteDataRemover.h"
#include "platform/DesktopFiles.h"
#include <webkit/webkit.h>
#include "browser/ExtensionQuestions.h"
#include "app/StorePageWiring.h"
#include "browser/Browser.h"
#include "browser/BrowserServices.h"
#include "browser/ExtensionsPageModel.h"
#include "browser/NewTabOverride.h"
#include "core/Preferences.h"
#include "panels/ExtensionsPage.h"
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
  desktopFiles_ = std::make_unique<DesktopFiles>();
  // Through the page's own view, so the download takes the session's one path to the downloads list.
  downloadCalls_ = std::make_unique<DownloadCalls>(Storage::defaults(), *desktopFiles_, [](Page& page, const std::string& url) {
    auto* view = dynamic_cast<PageView*>(&page);
    if (!view || !view->webView()) return false;
    WebKitDownload* download = webkit_web_view_download_uri(view->webView(), url.c_str());
    if (download) g_object_unref(download);
    return download != nullptr;
  });
  calls_->plug(BrowserCallDispatcher::Group::downloads, downloadCalls_.get());
  siteDataRemover_ = std::make_unique<SharedSiteDataRemover>();
  browsingDataCalls_ = std::make_unique<BrowsingDataCalls>(*siteDataRemover_);
  calls_->plug(BrowserCallDispatcher::Group::browsingData, browsingDataCalls_.get());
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
  newTab_ = std::make_unique<NewTabOverride>(*manager_, Storage::defaults());
  storePages_ = std::make_unique<StorePageWiring>(*manager_, store_->relay());
  storePages_->provideScript();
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
  downloadCalls_.reset();
  browsingDataCalls_.reset();
  siteDataRemover_.reset();
  desktopFiles_.reset();
  // The engine may still ask its delegate while it goes: the manager stays until after it.
  storePages_.reset();
  newTab_.reset();
  manager_->useStore(nullptr, nullptr);
  store_.reset();
  manager_->leaveEngine();
  engine_.reset();
  manager_->usePreparation(nullptr);
  manager_.reset();
}

void ExtensionWiring::fillServices(BrowserServices& services) {
  manager_->fillServices(services);
  newTab_->fillServices(services);
}

void ExtensionWiring::attach(Browser& browser) {
  browser_ = &browser;
  manager_->attach(browser);
  newTab_->attach(&browser);
  storePages_->attach(browser);
}

Gtk::Widget* ExtensionWiring::settingsPage() {
  Browser* browser = browser_;
  ExtensionsPageModel::Hooks hooks;
  hooks.openTab = [browser](const std::string& url) {
    if (!browser) return;
    browser->panels.close(PanelsModel::Panel::settings);
    browser->openTab(url, Focus::select, Placement::afterCurrent, nullptr);
  };
  hooks.chooseFolder = [](std::function<void(const std::filesystem::path&)> chosen) {
    // The one open dialog is held until it answers.
    static Glib::RefPtr<Gtk::FileChooserNative> open;
    if (open) return;
    open = Gtk::FileChooserNative::create(tr("Load an unpacked extension"), Gtk::FileChooser::Action::SELECT_FOLDER,
                                          tr("Choose"), tr("Cancel"));
    open->set_modal(true);
    Gtk::FileChooserNative* chooser = open.get();
    chooser->signal_response().connect([chooser, chosen](int response) {
      if (response == static_cast<int>(Gtk::ResponseType::ACCEPT))
        if (auto file = chooser->get_file(); file && !file->get_path().empty()) chosen(file->get_path());
      chooser->hide();
      Glib::signal_idle().connect_once([] { open.reset(); });
    });
    chooser->show();
  };
  auto model = std::make_unique<ExtensionsPageModel>(*manager_, *newTab_, store_->relay().storeHome(), std::move(hooks));
  return Gtk::make_managed<ExtensionsPage>(std::move(model), Preferences::shared());
}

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
  storePages_->detach();
  newTab_->attach(nullptr);
  browser_ = nullptr;
  manager_->questions().setPresenter(nullptr);
  manager_->detach();
}

}  // namespace tolva
