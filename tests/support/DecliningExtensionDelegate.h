#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "extensions/engine/ExtensionContextsDelegate.h"

namespace tolva::test {

// A browser that opens nothing, answers every question with no and has no native hosts: the engine's
// delegate for tests of what an extension does by itself. Tests override what they watch.
struct DecliningExtensionDelegate : ExtensionContextsDelegate {
  void openNewTab(const ExtensionTabRequest&, ExtensionContext&, std::function<void(ExtensionTab*)> done) override {
    done(nullptr);
  }
  void openNewWindow(const ExtensionWindowRequest&, ExtensionContext&,
                     std::function<void(ExtensionWindow*)> done) override {
    done(nullptr);
  }
  void openOptionsPage(ExtensionContext&, std::function<void()> done) override { done(); }
  void promptForPermissions(const std::set<std::string>&, std::optional<int>, ExtensionContext&,
                            std::function<void(PermissionAnswer)> done) override {
    done({});
  }
  void promptForPermissionToAccessURLs(const std::set<std::string>&, std::optional<int>, ExtensionContext&,
                                       std::function<void(PermissionAnswer)> done) override {
    done({});
  }
  void promptForMatchPatterns(const std::set<std::string>&, std::optional<int>, ExtensionContext&,
                              std::function<void(PermissionAnswer)> done) override {
    done({});
  }
  void didUpdateAction(ExtensionContext&) override {}
  void presentPopup(ExtensionContext&, const std::string&, std::function<void()> done) override { done(); }
  void sendNativeMessage(const nlohmann::json&, const std::string&, ExtensionContext&,
                         std::function<void(nlohmann::json, std::string)> done) override {
    done(nullptr, "Specified native messaging host not found.");
  }
};

}  // namespace tolva::test
