#include "extensions/engine/ChromeIdentity.h"

#include <cctype>

namespace tolva {

namespace {

// Where " <name>/" followed by digits and dots starts, searching from `from`; npos when nowhere.
size_t versionPart(std::string_view text, std::string_view name, size_t from = 0) {
  const std::string marker = " " + std::string(name) + "/";
  for (size_t at = text.find(marker, from); at != std::string_view::npos; at = text.find(marker, at + 1)) {
    const size_t digits = at + marker.size();
    if (digits < text.size() && (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.'))
      return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::string ChromeIdentity::userAgent(std::string_view webkit) {
  std::string agent(webkit);
  if (agent.find(" Chrome/") != std::string::npos) return agent;
  if (size_t at = versionPart(agent, "Version"); at != std::string::npos) agent.erase(at);
  // A trailing " Safari/" with only digits and dots after it.
  if (size_t at = agent.rfind(" Safari/"); at != std::string::npos && at == versionPart(agent, "Safari", at) &&
                                            agent.find_first_not_of("0123456789.", at + 8) == std::string::npos)
    agent.erase(at);
  return agent + " Chrome/" + version + " Safari/537.36";
}

}  // namespace tolva
