#pragma once
#include <map>
#include <sigc++/sigc++.h>
#include <string>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class ExtensionContext;
class ExtensionContexts;
class ExtensionNativeMessaging;

// The calls of `runtime` and `extension` that the browser answers by itself (messaging and ports go
// through ExtensionMessaging): platform, options page, reload, the uninstall address, native messages.
class ExtensionRuntime : public ExtensionApi {
 public:
  explicit ExtensionRuntime(ExtensionContexts& contexts);

  bool answers(const std::string& space) const override;
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  // The address an extension asked to open when it is removed; empty when none.
  std::string uninstallURL(const std::string& extensionId) const;
  // runtime.reload(): the engine unloads the extension and loads it again.
  sigc::signal<void(const std::string& extensionId)>& reloadRequested() { return reloadRequested_; }

  // Who answers one-shot native messages; without one the browser's delegate is asked.
  void setNative(ExtensionNativeMessaging* native) { native_ = native; }

  static constexpr const char* noNativePermission = "Access to native messaging requires nativeMessaging permission.";
  // Only an extension whose own manifest asks for "nativeMessaging" may start programs.
  static bool mayUseNativeMessaging(const ExtensionContext& context);

  // {os, arch, nacl_arch} as runtime.getPlatformInfo gives it.
  static nlohmann::json platformInfo();

 private:
  ExtensionContexts& contexts_;
  ExtensionNativeMessaging* native_ = nullptr;
  std::map<std::string, std::string> uninstallURLs_;
  sigc::signal<void(const std::string&)> reloadRequested_;
};

}  // namespace tolva
