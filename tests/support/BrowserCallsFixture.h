#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FakePage.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "browser/Browser.h"
#include "browser/extension_calls/BrowserCallDispatcher.h"
#include "browser/extension_models/ExtensionManager.h"
#include "core/Defaults.h"
#include "core/ManualClock.h"
#include "extensions/InstalledExtensions.h"
#include "extensions/engine/ExtensionEngine.h"

namespace tolva::test {

// A real engine with installed extensions loaded, a browser on fake pages attached to it and the
// dispatcher in front of both, without a window. A test writes its manifests under `root`, calls
// start() and plugs its groups into `dispatcher`.
struct BrowserCallsFixture : ::testing::Test {
  TempDir dir;
  ManualClock clock;
  Defaults defaults{dir / "defaults.json"};
  std::filesystem::path root = dir / "Extensions";
  std::shared_ptr<FakePage::Log> log = std::make_shared<FakePage::Log>();
  std::unique_ptr<ExtensionManager> manager;
  std::unique_ptr<ExtensionEngine> engine;
  std::unique_ptr<Browser> browser;
  std::unique_ptr<BrowserCallDispatcher> dispatcher;

  void start(const std::vector<InstalledExtension>& installed, BrowserServices services = {}) {
    InstalledExtensions(root / "installed.json").write(installed);
    manager = std::make_unique<ExtensionManager>(ExtensionsFolder(root), clock, defaults, true);
    engine = std::make_unique<ExtensionEngine>(*manager, clock, ExtensionEngine::Options{});
    manager->useEngine(*engine);
    manager->startUp();
    // Backgrounds start a moment apart.
    while (!manager->startUpDone()) clock.advance(ExtensionManager::startPause);
    browser = std::make_unique<Browser>(fakePages(log), std::move(services), clock);
    beforeAttach();
    manager->attach(*browser);
    dispatcher = std::make_unique<BrowserCallDispatcher>(*manager, defaults);
  }
  void TearDown() override {
    dispatcher.reset();
    unplug();
    manager->detach();
    browser.reset();
    manager->leaveEngine();
    engine.reset();
    manager.reset();
  }
  // What a test hands the browser before the manager attaches to it.
  virtual void beforeAttach() {}
  // What a test drops while the browser is still attached, once the dispatcher is gone.
  virtual void unplug() {}

  void writeManifest(const std::string& id, const nlohmann::json& manifest) {
    writeFile(root / id / "manifest.json", manifest.dump());
  }

  // The extension's own page in its main frame.
  static ExtensionSender page(const std::string& id, const std::string& world = "") {
    ExtensionSender sender;
    sender.extensionId = id;
    sender.pageId = 1;
    sender.frameId = "1";
    sender.url = "chrome-extension://" + id + "/page.html";
    sender.mainFrame = true;
    sender.world = world;
    return sender;
  }
  // The reply, when one came at once.
  std::optional<nlohmann::json> ask(const nlohmann::json& message, const ExtensionSender& sender) {
    std::optional<nlohmann::json> reply;
    dispatcher->answer(message, sender, [&reply](nlohmann::json answer) {
      EXPECT_FALSE(reply) << "answered twice";
      reply = std::move(answer);
    });
    return reply;
  }
  // The reply to a call from the extension's page; "no reply" while none came.
  nlohmann::json callFrom(const std::string& id, const std::string& api, const nlohmann::json& args) {
    return ask({{"api", api}, {"args", args}}, page(id)).value_or("no reply");
  }
  static nlohmann::json refusal(const std::string& text) { return {{"error", text}}; }
  static nlohmann::json value(const nlohmann::json& v) { return {{"value", v}}; }
};

}  // namespace tolva::test
