/*
 * Answers the runtime and extension calls that need no messaging, picking the method by name in
 * call. The caller's context is looked up first, so an extension that is no longer loaded gets an
 * error whatever it asks. Options pages and native messages are handed on together with the reply,
 * which is then given by the delegate's callback or the native messaging object. The uninstall
 * addresses are kept in memory and go when their extension unloads.
 */
#include "extensions/engine/ExtensionRuntime.h"

#include "core/Defaults.h"
#include "core/Storage.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "extensions/engine/ExtensionNativeMessaging.h"

namespace tolva {

namespace {

constexpr size_t longestUninstallURL = 1023;

// A missing argument and one that is not a string both give an empty string, so callers cannot
// tell them apart.
std::string argument(const nlohmann::json& args, size_t index) {
  return args.is_array() && args.size() > index && args[index].is_string() ? args[index].get<std::string>() : "";
}

}  // namespace

ExtensionRuntime::ExtensionRuntime(ExtensionContexts& contexts) : contexts_(contexts) {
  // From here on uninstallURL gives an empty string for the extension, so whoever wants to open
  // the address has to read it before this handler runs.
  contexts_.unloaded().connect([this](const std::string& id) { uninstallURLs_.erase(id); });
}

bool ExtensionRuntime::answers(const std::string& space) const { return space == "runtime" || space == "extension"; }

nlohmann::json ExtensionRuntime::platformInfo() {
#if defined(__x86_64__)
  const char* arch = "x86-64";
#elif defined(__i386__)
  const char* arch = "x86-32";
#elif defined(__aarch64__)
  const char* arch = "arm64";
#elif defined(__arm__)
  const char* arch = "arm";
#elif defined(__mips__)
  const char* arch = "mips";
#else
  const char* arch = "x86-64";
#endif
  std::string nacl = arch;
  // Only three names come out: "arm" and "x86-32" stay, "arm64" becomes "arm", and the rest,
  // "mips" included, becomes "x86-64".
  if (nacl != "arm" && nacl != "x86-32") nacl = nacl == "arm64" ? "arm" : "x86-64";
  return {{"os", "linux"}, {"arch", arch}, {"nacl_arch", nacl}};
}

bool ExtensionRuntime::mayUseNativeMessaging(const ExtensionContext& context) {
  // Both must hold: a permission the context has does not count unless the extension's own list
  // names it too.
  return context.has("nativeMessaging") && context.extension().permissions().count("nativeMessaging");
}

std::string ExtensionRuntime::uninstallURL(const std::string& extensionId) const {
  auto found = uninstallURLs_.find(extensionId);
  return found == uninstallURLs_.end() ? "" : found->second;
}

void ExtensionRuntime::call(const ExtensionCall& call, ExtensionReply reply) {
  auto context = contexts_.context(call.sender.extensionId);
  if (!context) {
    reply(nullptr, std::string("Extension context invalidated."));
    return;
  }
  const std::string& method = call.method;
  // This branch ends in a return, so the runtime methods below cannot be reached through the other
  // space: extension.reload gets an error.
  if (call.space == "extension") {
    if (method == "isAllowedFileSchemeAccess") reply(context->fileAccess(), std::nullopt);
    else if (method == "isAllowedIncognitoAccess") reply(Storage::defaults().boolValue("extensions.private"), std::nullopt);
    else reply(nullptr, "extension." + method + " is not available.");
    return;
  }
  if (method == "getPlatformInfo") {
    reply(platformInfo(), std::nullopt);
  } else if (method == "setUninstallURL") {
    const std::string url = argument(call.args, 0);
    // The length is in bytes: 1023 pass, 1024 do not. An empty address skips the prefix test and
    // is stored, which takes back an earlier one, since uninstallURL then answers as if none was
    // set.
    if (url.size() > longestUninstallURL) {
      reply(nullptr, std::string("URL is too long."));
    } else if (!url.empty() && url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
      reply(nullptr, "Invalid URL: \"" + url + "\".");
    } else {
      uninstallURLs_[context->id()] = url;
      reply(nullptr, std::nullopt);
    }
  } else if (method == "openOptionsPage") {
    if (context->optionsPageUrl().empty()) {
      reply(nullptr, std::string("Could not create an options page."));
      return;
    }
    // The reply is copied into the callback, so the extension hears back when the delegate calls
    // it and not before.
    contexts_.delegate().openOptionsPage(*context, [reply] { reply(nullptr, std::nullopt); });
  } else if (method == "reload") {
    // The reply goes first because the signal leads to the extension being unloaded, and with it
    // the page that waits for the answer.
    reply(nullptr, std::nullopt);
    reloadRequested_.emit(context->id());
  } else if (method == "requestUpdateCheck") {
    // Extensions here come from folders; nothing updates them behind the user's back.
    reply({{"status", "no_update"}}, std::nullopt);
  } else if (method == "getBackgroundPage") {
    // The background runs in a view of its own: its window cannot be handed to another page.
    if (context->extension().background().kind == ExtensionBackground::Kind::none ||
        context->extension().manifestVersion() >= 3)
      reply(nullptr, std::string("You do not have a background page."));
    else
      reply(nullptr, std::nullopt);
  } else if (method == "sendNativeMessage") {
    // Stands before both ways of sending, so neither the native messaging object nor the delegate
    // is asked without the permission.
    if (!mayUseNativeMessaging(*context)) {
      reply(nullptr, std::string(noNativePermission));
      return;
    }
    const std::string application = argument(call.args, 0);
    nlohmann::json message = call.args.is_array() && call.args.size() > 1 ? call.args[1] : nlohmann::json();
    // The reply is moved away here, so this branch must return. The delegate's callback below
    // tells failure by a non-empty error text, and its answer is dropped in that case.
    if (native_) {
      native_->sendMessage(application, message, call.sender, std::move(reply));
      return;
    }
    contexts_.delegate().sendNativeMessage(message, application, *context,
                                           [reply](nlohmann::json answer, std::string error) {
                                             if (!error.empty()) reply(nullptr, error);
                                             else reply(std::move(answer), std::nullopt);
                                           });
  } else {
    reply(nullptr, "runtime." + method + " is not available.");
  }
}

}  // namespace tolva
