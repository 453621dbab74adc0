#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "passwords/PasskeyCaller.h"

namespace tolva {

// What the frames of one page let their child frames do with passkeys. A parent frame's bridge decides
// from its iframe element and hands the browser a grant under a ticket the child's bridge chose; the
// child names that ticket beside its request, and the grant is used up. A parent passes on only what it
// holds itself: the top frame holds everything, any other frame what its own grant says.
class PasskeyGrants {
 public:
  // `giver` lets its child frame of `childOrigin` (origin text) use `features`; a giver below the top
  // shows its own ticket `held`. False when nothing was kept (no such right, a ticket taken already).
  bool give(const PasskeyCaller& giver, const std::optional<std::string>& held, const std::string& ticket,
            const std::string& childOrigin, const std::vector<std::string>& features);
  // Fills in the caller's top origin and permissions: the main frame's own, or those its ticket grants.
  void settle(PasskeyCaller& caller, const std::optional<std::string>& ticket);

  static constexpr const char* getFeature = "publickey-credentials-get";
  static constexpr const char* createFeature = "publickey-credentials-create";
  static constexpr std::size_t kept = 32;  // grants waiting for their request; the oldest goes first

 private:
  struct Grant {
    std::string ticket, origin, top;
    std::vector<std::string> features;
    bool crossOrigin = false;  // the child's chain of frames up to the top is not all of one origin
  };
  std::optional<Grant> take(const std::string& ticket, const std::string& origin);
  std::deque<Grant> grants_;
};

}  // namespace tolva
