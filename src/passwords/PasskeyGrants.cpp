/*
 * Carries passkey permissions from a parent frame to its child under one-time tickets. give()
 * first settles the giver itself, then stores those wanted features that the giver holds; settle()
 * later takes the child's grant out and writes it into the caller. Both reach stored grants
 * through take(), which removes what it finds.
 */
#include "passwords/PasskeyGrants.h"

#include <algorithm>

#include "passwords/Passkeys.h"

namespace tolva {

std::optional<PasskeyGrants::Grant> PasskeyGrants::take(const std::string& ticket, const std::string& origin) {
  auto found = std::find_if(grants_.begin(), grants_.end(), [&](const Grant& g) { return g.ticket == ticket; });
  if (found == grants_.end()) return std::nullopt;
  Grant grant = std::move(*found);
  // Erased before the origin is compared, so a try from the wrong origin spends the ticket too.
  grants_.erase(found);
  // A ticket is good only for the origin it was given to: a frame that moved on has lost it.
  if (grant.origin != origin) return std::nullopt;
  return grant;
}

bool PasskeyGrants::give(const PasskeyCaller& giver, const std::optional<std::string>& held, const std::string& ticket,
                         const std::string& childOrigin, const std::vector<std::string>& features) {
  if (ticket.empty() || giver.sandboxed || giver.host.empty() || childOrigin.empty() || childOrigin == "null")
    return false;
  if (std::any_of(grants_.begin(), grants_.end(), [&](const Grant& g) { return g.ticket == ticket; })) return false;
  PasskeyCaller from = giver;
  // Works on a copy and uses up `held`, even if the give then fails.
  settle(from, held);
  if (!from.topOrigin) return false;
  // Once true it stays true down the chain: with a.org over b.org over a.org, both lower frames
  // are cross-origin.
  Grant grant{ticket, childOrigin, *from.topOrigin, {},
              from.crossOrigin || childOrigin != Passkeys::originText(giver)};
  for (const auto& feature : features)
    if (std::find(from.allowed.begin(), from.allowed.end(), feature) != from.allowed.end() &&
        std::find(grant.features.begin(), grant.features.end(), feature) == grant.features.end())
      grant.features.push_back(feature);
  if (grant.features.empty()) return false;
  // New grants join at the back, so the 33rd pushes out the oldest at the front.
  grants_.push_back(std::move(grant));
  while (grants_.size() > kept) grants_.pop_front();
  return true;
}

void PasskeyGrants::settle(PasskeyCaller& caller, const std::optional<std::string>& ticket) {
  // Cleared first, so nothing the caller arrived with outlives a missing or refused ticket.
  caller.topOrigin.reset();
  caller.crossOrigin = false;
  caller.allowed.clear();
  if (caller.sandboxed || caller.host.empty()) return;
  const std::string origin = Passkeys::originText(caller);
  if (caller.mainFrame) {
    caller.topOrigin = origin;
    caller.allowed = {getFeature, createFeature};
    return;
  }
  if (!ticket) return;
  if (auto grant = take(*ticket, origin)) {
    caller.topOrigin = grant->top;
    caller.crossOrigin = grant->crossOrigin;
    caller.allowed = std::move(grant->features);
  }
}

}  // namespace tolva
