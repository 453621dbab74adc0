#pragma once
#include "platform/SiteDataRemover.h"

namespace tolva {

// Removes data from the shared store's website data manager (SpaceStores' store of the first space).
class SharedSiteDataRemover : public SiteDataRemover {
 public:
  void removeSince(unsigned kinds, double since, std::function<void()> done) override;
  void removeForHosts(unsigned kinds, const std::vector<std::string>& hosts, std::function<void()> done) override;
};

}  // namespace tolva
