#include "pages/PageEvents.h"

namespace tolva {

bool PageEvents::takesImageMenu(const std::string& url) {
  std::string scheme = NavigationPolicy::schemeOf(url);
  return scheme == "http" || scheme == "https" || scheme == "data" || scheme == "blob";
}

}  // namespace tolva
