/*
 * Answers permissions.getAll, contains, request and remove for extension pages, and carries
 * run-time grants over from one load of an extension to the next. A call enters through call(),
 * which turns away unsuitable senders and malformed arguments before the context is read or
 * changed. request() and remove() take a snapshot with held() before the change and hand
 * announce() the snapshots from both sides, so the event carries just the difference. With
 * databases given, restore() first puts stored grants back into a loaded context and then watches
 * its permissionsChanged signal, which leads to save().
 */
#include "core/InterfaceLanguage.h"
#include "extensions/engine/ExtensionPermissions.h"

#include <algorithm>

#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionDatabase.h"
#include "extensions/engine/ExtensionDatabases.h"
#include "extensions/engine/MatchPattern.h"

namespace tolva {
namespace {

const char* const noGesture = "This function must be called during a user gesture";
const char* const notInManifest = "Only permissions specified in the manifest may be requested.";
const char* const notOptional = "Optional permissions must be listed in extension manifest.";
const char* const required = "You cannot remove required permissions.";

// What is in after and not in before, per list.
nlohmann::json difference(const nlohmann::json& after, const nlohmann::json& before) {
  // Both lists exist even when nothing differs, so announce() can test them for emptiness. Going
  // from [tabs] to [tabs, history] gives permissions [history] and origins [].
  nlohmann::json out = {{"permissions", nlohmann::json::array()}, {"origins", nlohmann::json::array()}};
  for (const char* list : {"permissions", "origins"})
    for (const auto& item : after[list])
      if (std::find(before[list].begin(), before[list].end(), item) == before[list].end()) out[list].push_back(item);
  return out;
}

// True when a single entry of the set covers the whole pattern. An entry for *.example.com covers
// a pattern for mail.example.com, but not the reverse, and two entries that cover a pattern only
// together do not count.
bool declaredPattern(const MatchPatternSet& set, const MatchPattern& pattern) {
  return std::any_of(set.patterns().begin(), set.patterns().end(), [&](const MatchPattern& p) { return p.contains(pattern); });
}

}  // namespace

ExtensionPermissions::ExtensionPermissions(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionDatabases* databases)
    : contexts_(contexts), events_(events), databases_(databases) {
  // Without databases no signal is connected, so grants are neither restored nor saved.
  if (!databases_) return;
  loaded_ = contexts_.loaded().connect([this](ExtensionContext& context) { restore(context); });
  unloaded_ = contexts_.unloaded().connect([this](const std::string& id) {
    if (auto it = watching_.find(id); it != watching_.end()) {
      it->second.disconnect();
      watching_.erase(it);
    }
  });
  // Contexts loaded before this object existed have already sent their signal, so they are
  // restored here.
  for (const auto& context : contexts_.contexts()) restore(*context);
}

// Grants go in first and the watch is set up last, so putting them back does not count as a change
// to be saved.
void ExtensionPermissions::restore(ExtensionContext& context) {
  auto* db = databases_->open(context.id());
  if (!db) return;
  const auto grants = db->grants();
  // Leaving here also skips the watch below. Otherwise the next change would save the context's
  // present grants over a stored list that could not be read.
  if (!grants) {
    context.reportError(tr("The extension's permissions cannot be kept: %@", {db->error()}));
    return;
  }
  const auto& extension = context.extension();
  // Matters when the context is restored while an earlier watch on it is still connected: each
  // grant could then trigger a save of a half-restored list.
  restoring_ = true;
  for (const auto& grant : *grants) {
    // Only what the manifest still offers as optional comes back; the context drops what ran out.
    if (grant.kind == "permission" && extension.optionalPermissions().count(grant.name)) {
      // The stored expiry goes back with the grant, so a reload does not lengthen it.
      context.grant(grant.name, grant.expiry);
    } else if (grant.kind == "origin") {
      // The text is parsed again because the manifest may have changed since it was stored; a
      // pattern that no longer parses, or that no optional host pattern covers, is skipped.
      const auto pattern = MatchPattern::parse(grant.name);
      if (pattern && declaredPattern(extension.optionalHostPermissions(), *pattern)) context.grant(*pattern, grant.expiry);
    }
  }
  restoring_ = false;
  const std::string id = context.id();
  // Drops the connection of an earlier restore of the same id, which would otherwise save a second
  // time on each change. On a new id this is an empty connection and does nothing.
  watching_[id].disconnect();
  // The slot keeps the id and looks the context up again when the signal comes, so it holds no
  // reference to a context that may be gone.
  watching_[id] = context.permissionsChanged().connect([this, id] {
    if (restoring_) return;
    if (const auto context = contexts_.context(id)) save(*context);
  });
}

// Hands the database the full list of run-time grants, not just the latest change. What the
// manifest itself requires is left out, since it does not depend on a user's answer: a name listed
// as both required and optional is not stored.
void ExtensionPermissions::save(ExtensionContext& context) {
  auto* db = databases_->open(context.id());
  if (!db) return;
  const auto& extension = context.extension();
  std::vector<ExtensionDatabase::Grant> grants;
  for (const auto& name : context.granted())
    if (extension.optionalPermissions().count(name) && !extension.permissions().count(name))
      grants.push_back({"permission", name, context.grantExpiry(name)});
  // Origins are kept unless a requested pattern of the manifest already covers them.
  const auto required = extension.allRequestedMatchPatterns();
  for (const auto& pattern : context.grantedPatterns())
    if (!declaredPattern(required, pattern)) grants.push_back({"origin", pattern.text(), context.grantExpiry(pattern)});
  if (!db->setGrants(grants)) context.reportError(tr("The extension's permissions cannot be kept: %@", {db->error()}));
}

// The slots capture this, so they are disconnected before the members go. Questions still open in
// request() notice the end through alive_, whose weak pointers expire with it.
ExtensionPermissions::~ExtensionPermissions() {
  *alive_ = false;
  loaded_.disconnect();
  unloaded_.disconnect();
  for (auto& [id, connection] : watching_) connection.disconnect();
}

nlohmann::json ExtensionPermissions::held(const ExtensionContext& context) {
  nlohmann::json out = {{"permissions", nlohmann::json::array()}, {"origins", nlohmann::json::array()}};
  for (const auto& name : context.granted()) out["permissions"].push_back(name);
  // A grant is hidden when one denied pattern covers it entirely. Denying *.example.com hides a
  // grant for mail.example.com, while denying mail.example.com leaves a grant for *.example.com
  // listed.
  const auto denied = context.deniedPatterns();
  // The set sorts the texts and merges equal ones.
  std::set<std::string> origins;
  for (const auto& pattern : context.grantedPatterns())
    if (std::none_of(denied.begin(), denied.end(), [&](const MatchPattern& d) { return d.contains(pattern); }))
      origins.insert(pattern.text());
  for (const auto& origin : origins) out["origins"].push_back(origin);
  return out;
}

bool ExtensionPermissions::holdsOrigin(const ExtensionContext& context, const std::string& origin) {
  const auto pattern = MatchPattern::parse(origin);
  if (!pattern) return false;
  const auto granted = context.grantedPatterns();
  const auto denied = context.deniedPatterns();
  // One grant has to cover the whole origin, and one denied pattern that covers it outweighs any
  // grant. Text that is not a pattern counts as not held.
  return std::any_of(granted.begin(), granted.end(), [&](const MatchPattern& g) { return g.contains(*pattern); }) &&
         std::none_of(denied.begin(), denied.end(), [&](const MatchPattern& d) { return d.contains(*pattern); });
}

// Returns an empty string on success. On an error the request may be partly filled, so the caller
// must not use it. The shape of both lists is checked before the names: an unknown permission next
// to origins: 5 is answered with the signature error.
std::string ExtensionPermissions::parse(const nlohmann::json& value, const std::string& method, Request& into) {
  const std::string bad = "Error in invocation of permissions." + method +
                          "(object permissions, optional function callback): No matching signature.";
  if (!value.is_object()) return bad;
  for (const char* list : {"permissions", "origins"}) {
    // A missing list and a null one both mean that nothing is asked for in it.
    if (!value.contains(list) || value[list].is_null()) continue;
    if (!value[list].is_array()) return bad;
    for (const auto& item : value[list])
      if (!item.is_string()) return bad;
  }
  if (value.contains("permissions") && value["permissions"].is_array())
    for (const auto& item : value["permissions"]) {
      const auto name = item.get<std::string>();
      if (!Extension::knownPermission(name)) return "'" + name + "' is not a recognized permission.";
      into.permissions.insert(name);
    }
  if (value.contains("origins") && value["origins"].is_array())
    for (const auto& item : value["origins"]) {
      const auto origin = item.get<std::string>();
      std::string error;
      // request() and remove() parse these texts again and dereference the result unchecked; they
      // rely on this test having passed.
      if (!MatchPattern::parse(origin, &error)) return "Invalid value for origin pattern " + origin + ": " + error;
      into.origins.insert(origin);
    }
  return {};
}

void ExtensionPermissions::call(const ExtensionCall& call, ExtensionReply reply) {
  const auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, std::string("Extension context invalidated."));
  if (call.sender.contentScript()) return reply(nullptr, std::string("permissions is not available to content scripts."));
  const auto& method = call.method;
  const nlohmann::json& first = call.args.is_array() && !call.args.empty() ? call.args[0] : nlohmann::json();
  if (method == "getAll") return reply(held(*context), std::nullopt);
  if (method != "contains" && method != "request" && method != "remove")
    return reply(nullptr, "permissions." + method + " is not a function.");
  // Comes before parsing, so a malformed request outside a gesture gets the gesture error.
  if (method == "request" && !call.sender.userGesture) return reply(nullptr, std::string(noGesture));
  Request wanted;
  if (auto error = parse(first, method, wanted); !error.empty()) return reply(nullptr, error);
  if (method == "contains") {
    // Empty lists count as held, so contains({}) answers true.
    const bool all =
        std::all_of(wanted.permissions.begin(), wanted.permissions.end(), [&](const auto& p) { return context->has(p); }) &&
        std::all_of(wanted.origins.begin(), wanted.origins.end(), [&](const auto& o) { return holdsOrigin(*context, o); });
    return reply(all, std::nullopt);
  }
  if (method == "request") return request(*context, call, wanted, std::move(reply));
  remove(*context, wanted, std::move(reply));
}

void ExtensionPermissions::request(ExtensionContext& context, const ExtensionCall& call, const Request& wanted,
                                   ExtensionReply reply) {
  const auto& extension = context.extension();
  // The whole request is checked against the manifest before the user is asked anything: one
  // undeclared name or origin rejects all of it. Required permissions are accepted too.
  for (const auto& name : wanted.permissions)
    if (!extension.permissions().count(name) && !extension.optionalPermissions().count(name))
      return reply(nullptr, std::string(notInManifest));
  for (const auto& origin : wanted.origins) {
    const auto pattern = MatchPattern::parse(origin);
    if (!declaredPattern(extension.hostPermissions(), *pattern) &&
        !declaredPattern(extension.optionalHostPermissions(), *pattern) &&
        !declaredPattern(extension.allRequestedMatchPatterns(), *pattern))
      return reply(nullptr, std::string(notInManifest));
  }
  // The answers may come after the context or this object is gone, so the callbacks carry the id
  // and a weak pointer, and test both before using them.
  const auto id = context.id();
  // Taken before the first question, so onAdded covers what both questions brought.
  const auto before = held(context);
  std::weak_ptr<bool> alive = alive_;
  // Permissions first, then origins: each is one question, and only what is missing is asked for.
  contexts_.requestPermissions(
      context, wanted.permissions, call.sender.tabId,
      [this, alive, id, wanted, before, tabId = call.sender.tabId, reply](std::set<std::string> heldPermissions) {
        if (alive.expired()) return reply(false, std::nullopt);
        const auto context = contexts_.context(id);
        if (!context) return reply(false, std::nullopt);
        // Comparing sizes tells whether everything was given: two names asked for and one held
        // makes this false. The origins are still asked for after that.
        const bool allPermissions = heldPermissions.size() == wanted.permissions.size();
        contexts_.requestMatchPatterns(
            *context, wanted.origins, tabId,
            [this, alive, id, wanted, before, allPermissions, reply](std::set<std::string> heldOrigins) {
              if (alive.expired()) return reply(false, std::nullopt);
              const auto context = contexts_.context(id);
              if (!context) return reply(false, std::nullopt);
              // What was granted is announced even when the reply is false because something else
              // was declined.
              announce(id, "permissions.onAdded", before, held(*context));
              reply(allPermissions && heldOrigins.size() == wanted.origins.size(), std::nullopt);
            });
      });
}

void ExtensionPermissions::remove(ExtensionContext& context, const Request& wanted, ExtensionReply reply) {
  const auto& extension = context.extension();
  // Both loops finish their checks before anything is forgotten, so a refused call leaves the
  // grants as they were.
  for (const auto& name : wanted.permissions) {
    if (extension.permissions().count(name)) return reply(nullptr, std::string(required));
    if (!extension.optionalPermissions().count(name)) return reply(nullptr, std::string(notOptional));
  }
  for (const auto& origin : wanted.origins) {
    const auto pattern = MatchPattern::parse(origin);
    if (declaredPattern(extension.allRequestedMatchPatterns(), *pattern)) return reply(nullptr, std::string(required));
  }
  const auto before = held(context);
  for (const auto& name : wanted.permissions) context.forget(name);
  for (const auto& origin : wanted.origins) {
    // Removing *.example.com also drops a grant for mail.example.com; removing mail.example.com
    // leaves a grant for *.example.com in place.
    const auto pattern = MatchPattern::parse(origin);
    // The pattern given and any narrower grant it covers.
    for (const auto& granted : context.grantedPatterns())
      if (pattern->contains(granted)) context.forget(granted);
  }
  // The arguments are swapped, so the difference is what was held before and is not held now.
  announce(context.id(), "permissions.onRemoved", held(context), before);
  reply(true, std::nullopt);
}

void ExtensionPermissions::announce(const std::string& id, const char* event, const nlohmann::json& before,
                                    const nlohmann::json& after) {
  // For onAdded: after minus before; onRemoved passes them the other way round.
  const auto changed = difference(after, before);
  // No event goes out when nothing changed, as when a request names only what is already held.
  if (changed["permissions"].empty() && changed["origins"].empty()) return;
  events_.dispatch(id, event, nlohmann::json::array({changed}));
}

}  // namespace tolva
