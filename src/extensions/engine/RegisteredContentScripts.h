#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sigc++/signal.h>

#include "extensions/engine/ContentScript.h"

namespace tolva {

class ExtensionContext;
class ExtensionContexts;
class ExtensionDatabases;

// Content scripts an extension registers while it runs (scripting.registerContentScripts and its kin).
// They reach pages loaded afterwards as manifest content scripts do, but only on hosts the extension may
// access. Those meant to last across sessions (the default) are kept in the extension's own database and
// come back when it loads again; the others live until it unloads.
class RegisteredContentScripts {
 public:
  RegisteredContentScripts(ExtensionContexts& contexts, ExtensionDatabases& databases);
  ~RegisteredContentScripts();
  RegisteredContentScripts(const RegisteredContentScripts&) = delete;
  RegisteredContentScripts& operator=(const RegisteredContentScripts&) = delete;

  // registerContentScripts, getRegisteredContentScripts, unregisterContentScripts, updateContentScripts.
  static bool answers(const std::string& method);
  // Runs one of them: nothing changes when any part of the call is wrong (the error says what).
  std::optional<std::string> call(const ExtensionContext& context, const std::string& method, const nlohmann::json& args,
                                  nlohmann::json& result);
  // The extension's registered scripts as content scripts, in registration order, their patterns narrowed
  // to the hosts it may access now.
  std::vector<ContentScript> scriptsFor(const ExtensionContext& context);
  // An extension's registered scripts changed.
  sigc::signal<void(const std::string&)>& changed() { return changed_; }

  // Reads one RegisteredContentScript (its defaults filled in `details`) into a content script; an error
  // text when it is wrong. Exposed for tests.
  static std::optional<std::string> read(nlohmann::json& details, ContentScript& out);
  // The patterns of `wanted` that the granted ones cover, each narrowed to the granted one where that is
  // the smaller. Exposed for tests.
  static MatchPatternSet narrowed(const MatchPatternSet& wanted, const std::vector<MatchPattern>& granted);

 private:
  struct Entry {
    nlohmann::json details;  // as getRegisteredContentScripts answers it
    ContentScript script;
  };
  std::vector<Entry>& entriesOf(const std::string& extensionId);
  bool save(const std::string& extensionId);

  ExtensionContexts& contexts_;
  ExtensionDatabases& databases_;
  std::map<std::string, std::vector<Entry>> entries_;  // by extension, read from its database on first use
  sigc::signal<void(const std::string&)> changed_;
  sigc::connection unloaded_;
};

}  // namespace tolva
