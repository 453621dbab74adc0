#include "strip/PillFace.h"

#include "pages/Tab.h"

namespace tolva {

std::string PillFace::hostLetter(const std::optional<std::string>& host) {
  if (!host) return "\u2022";
  std::string h = *host;
  for (auto at = h.find("www."); at != std::string::npos; at = h.find("www.")) h.erase(at, 4);
  std::string letter = Tab::pinLabelFrom(h);
  return letter.empty() ? "\u2022" : letter;
}

}  // namespace tolva
