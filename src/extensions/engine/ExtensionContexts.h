#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sigc++/sigc++.h>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace tolva {

class Clock;
class Extension;
class ExtensionContext;
class ExtensionContextsDelegate;
struct PermissionAnswer;

// The loaded extensions, one context each, by id. Loading refuses an unusable extension and a second one
// with an id already loaded.
class ExtensionContexts {
 public:
  ExtensionContexts(ExtensionContextsDelegate& delegate, Clock& clock);
  ~ExtensionContexts();

  // The new context (its requested permissions granted), or why it was not loaded.
  Result<std::shared_ptr<ExtensionContext>> load(std::shared_ptr<const Extension> extension);
  // False when no extension of that id is loaded.
  bool unload(const std::string& id);

  std::shared_ptr<ExtensionContext> context(const std::string& id) const;
  // The context that owns a chrome-extension URL, or nullptr.
  std::shared_ptr<ExtensionContext> contextForURL(std::string_view url) const;
  const std::vector<std::shared_ptr<ExtensionContext>>& contexts() const { return contexts_; }

  // An extension asks for more API permissions. Only what its manifest names (as required or optional)
  // and it does not hold yet goes to the user; done gets what it holds of the request afterwards.
  void requestPermissions(ExtensionContext& context, const std::set<std::string>& permissions, std::optional<int> tabId,
                          std::function<void(std::set<std::string> held)> done);
  // The same for host patterns: only patterns within what the manifest names may be asked for.
  void requestMatchPatterns(ExtensionContext& context, const std::set<std::string>& patterns, std::optional<int> tabId,
                            std::function<void(std::set<std::string> held)> done);

  ExtensionContextsDelegate& delegate() { return delegate_; }
  sigc::signal<void(ExtensionContext&)>& loaded() { return loaded_; }
  sigc::signal<void(const std::string&)>& unloaded() { return unloaded_; }

 private:
  bool stillLoaded(const std::weak_ptr<bool>& alive, const std::shared_ptr<ExtensionContext>& context) const;

  ExtensionContextsDelegate& delegate_;
  Clock& clock_;
  std::vector<std::shared_ptr<ExtensionContext>> contexts_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  sigc::signal<void(ExtensionContext&)> loaded_;
  sigc::signal<void(const std::string&)> unloaded_;
};

}  // namespace tolva
