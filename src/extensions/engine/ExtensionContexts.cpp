/*
 * Keeps the loaded extensions in load order and carries their requests for more permissions to the
 * user. A request is cut down to what the manifest declares and the context does not yet hold; the
 * rest goes to the delegate, whose answer is written into the context. As that answer may come
 * late, it is applied only if the same context is still loaded.
 */
#include "extensions/engine/ExtensionContexts.h"

#include <algorithm>

#include "core/InterfaceLanguage.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "extensions/engine/ExtensionID.h"

namespace tolva {

ExtensionContexts::ExtensionContexts(ExtensionContextsDelegate& delegate, Clock& clock) : delegate_(delegate), clock_(clock) {}

ExtensionContexts::~ExtensionContexts() { *alive_ = false; }

Result<std::shared_ptr<ExtensionContext>> ExtensionContexts::load(std::shared_ptr<const Extension> extension) {
  auto fail = [](std::string why) { return Result<std::shared_ptr<ExtensionContext>>(Error{std::move(why)}); };
  if (!extension) return fail(tr("No extension."));
  // An unusable extension must carry at least one error, since the first one is given as the
  // reason.
  if (!extension->usable()) return fail(extension->errors().front());
  if (!ExtensionID::valid(extension->id())) return fail(tr("Invalid extension id."));
  if (context(extension->id())) return fail(tr("An extension with the id %@ is already loaded.", {extension->id()}));
  auto context = std::make_shared<ExtensionContext>(std::move(extension), clock_);
  // Granting comes before the context is listed and announced, so handlers of loaded() already see
  // its permissions.
  context->grantRequested();
  contexts_.push_back(context);
  loaded_.emit(*context);
  return context;
}

bool ExtensionContexts::unload(const std::string& id) {
  const auto it = std::find_if(contexts_.begin(), contexts_.end(), [&](const auto& c) { return c->id() == id; });
  if (it == contexts_.end()) return false;
  const auto keep = *it;  // alive until the signal's handlers are done with it
  // Removed before the signal, so a handler that looks up the id no longer finds it. The kept
  // pointer also matters when id refers to the context's own string.
  contexts_.erase(it);
  unloaded_.emit(id);
  return true;
}

// After an unload and a new load under the same id, the lookup yields a different context, so an
// answer meant for the old one is dropped.
bool ExtensionContexts::stillLoaded(const std::weak_ptr<bool>& alive, const std::shared_ptr<ExtensionContext>& context) const {
  // An answer may come after the contexts or the extension went; a context someone still holds is not
  // enough, it must still be the loaded one.
  return !alive.expired() && context && this->context(context->id()) == context;
}

std::shared_ptr<ExtensionContext> ExtensionContexts::context(const std::string& id) const {
  const auto it = std::find_if(contexts_.begin(), contexts_.end(), [&](const auto& c) { return c->id() == id; });
  return it == contexts_.end() ? nullptr : *it;
}

std::shared_ptr<ExtensionContext> ExtensionContexts::contextForURL(std::string_view url) const {
  const auto it = std::find_if(contexts_.begin(), contexts_.end(), [&](const auto& c) { return c->owns(url); });
  return it == contexts_.end() ? nullptr : *it;
}

void ExtensionContexts::requestPermissions(ExtensionContext& context, const std::set<std::string>& permissions,
                                           std::optional<int> tabId, std::function<void(std::set<std::string>)> done) {
  const auto& extension = context.extension();
  std::set<std::string> ask;
  for (const auto& name : permissions) {
    // Undeclared names are dropped without an error. If "tabs" is held, "history" optional and
    // "cookies" undeclared, a request for all three asks for "history" alone, and a yes hands
    // {"history", "tabs"} to done.
    const bool declared = extension.permissions().count(name) || extension.optionalPermissions().count(name);
    if (declared && !context.has(name)) ask.insert(name);
  }
  // Holds the context by reference, so it serves only the immediate answer below; the later
  // callback reads through the locked pointer instead.
  auto held = [&context, permissions]() {
    std::set<std::string> out;
    for (const auto& name : permissions)
      if (context.has(name)) out.insert(name);
    return out;
  };
  // Nothing to ask means no prompt, and done runs before this method returns.
  if (ask.empty()) {
    done(held());
    return;
  }
  std::weak_ptr<ExtensionContext> weak = this->context(context.id());
  std::weak_ptr<bool> alive = alive_;
  delegate_.promptForPermissions(ask, tabId, context, [this, weak, alive, ask, permissions, done](PermissionAnswer answer) {
    const auto context = weak.lock();
    if (!stillLoaded(alive, context)) return done({});  // unloaded meanwhile: nothing is held
    // Names the user did not grant are not recorded as denied here, so a later request can ask for
    // them again.
    for (const auto& name : answer.granted)
      if (ask.count(name)) context->grant(name, answer.expiry);  // never more than was asked
    std::set<std::string> out;
    for (const auto& name : permissions)
      if (context->has(name)) out.insert(name);
    done(out);
  });
}

void ExtensionContexts::requestMatchPatterns(ExtensionContext& context, const std::set<std::string>& patterns,
                                             std::optional<int> tabId, std::function<void(std::set<std::string>)> done) {
  const auto& extension = context.extension();
  // A copy, so adding the optional patterns leaves the extension's own set unchanged.
  auto declared = extension.hostPermissions();
  for (const auto& pattern : extension.optionalHostPermissions().patterns()) declared.add(pattern);
  // One granted pattern must contain the whole requested one; two that cover it only together do
  // not count. A denial narrower than the request does not stop it from being held, though
  // hasAccessToURL() still refuses the URLs that denial matches.
  auto holds = [](const ExtensionContext& c, const MatchPattern& pattern) {
    const auto granted = c.grantedPatterns();
    const auto denied = c.deniedPatterns();
    return std::any_of(granted.begin(), granted.end(), [&](const MatchPattern& g) { return g.contains(pattern); }) &&
           std::none_of(denied.begin(), denied.end(), [&](const MatchPattern& d) { return d.contains(pattern); });
  };
  std::set<std::string> ask;
  for (const auto& text : patterns) {
    const auto pattern = MatchPattern::parse(text);
    // Text that does not parse is skipped here and again in held, so it never reaches the user or
    // the result.
    if (!pattern) continue;
    const bool allowed = std::any_of(declared.patterns().begin(), declared.patterns().end(),
                                     [&](const MatchPattern& d) { return d.contains(*pattern); });
    if (allowed && !holds(context, *pattern)) ask.insert(text);
  }
  // Takes the context as a parameter and copies the request, so it serves both the immediate
  // answer and the callback, which can outlive this call.
  auto held = [holds, patterns](const ExtensionContext& c) {
    std::set<std::string> out;
    for (const auto& text : patterns)
      if (const auto pattern = MatchPattern::parse(text); pattern && holds(c, *pattern)) out.insert(text);
    return out;
  };
  if (ask.empty()) {
    done(held(context));
    return;
  }
  std::weak_ptr<ExtensionContext> weak = this->context(context.id());
  std::weak_ptr<bool> alive = alive_;
  delegate_.promptForMatchPatterns(ask, tabId, context, [this, weak, alive, ask, held, done](PermissionAnswer answer) {
    const auto context = weak.lock();
    if (!stillLoaded(alive, context)) return done({});
    // Answers are matched by text, so the delegate has to return a pattern exactly as it was
    // asked; a differently written one is ignored.
    for (const auto& text : answer.granted)
      if (ask.count(text))
        if (const auto pattern = MatchPattern::parse(text)) context->grant(*pattern, answer.expiry);
    done(held(*context));
  });
}

}  // namespace tolva
