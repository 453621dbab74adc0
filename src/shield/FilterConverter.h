#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shield/ContentRule.h"

namespace tolva {

// Turns filter-list lines (EasyList / uBlock syntax) and hosts-file lines into WebKit content rules.
// Pure functions: no state beyond constant tables. Anything that does not map onto WebKit's rule model
// gives no rule, silently. An option it does not know is read past; a filter whose option it knows it
// cannot honour is dropped rather than widened into a block it did not mean.
struct FilterConverter {
  static constexpr size_t maxSelectorLength = 512;
  static constexpr size_t maxHidingDomains = 40;
  static constexpr size_t maxNetworkDomains = 50;

  struct Options {
    ContentRule::LoadType loadType = ContentRule::LoadType::Any;
    std::vector<std::string> types;  // WebKit resource types, first seen order, no repeats
    std::vector<std::string> ifDomains;
    std::vector<std::string> unlessDomains;
    bool caseSensitive = false;
    bool unusable = false;  // an option we cannot honour: the filter must be dropped
  };

  static std::optional<ContentRule> convert(std::string_view line);
  static std::optional<std::string> urlFilter(std::string_view pattern);
  static std::optional<std::string> wildcardPattern(std::string_view text, bool anchored);
  static std::string hostPattern(std::string_view host);
  static Options parseOptions(std::string_view text, bool exception = false);
  // The WebKit resource type of an option name, or nullptr.
  static const char* resourceType(std::string_view option);

  // Block rules from hosts files ("0.0.0.0 host" or "host" lines), in order, each host once.
  static std::vector<ContentRule> hostRules(const std::vector<std::string>& texts);

  // Lines split at every line break, empty ones dropped.
  static std::vector<std::string_view> splitLines(std::string_view text);
  // Makes every character match itself in WebKit's url-filter syntax.
  static std::string escape(std::string_view text);
  // A domain as WebKit accepts it: lower-case ASCII (IDNA for others); nullopt when it cannot be one.
  static std::optional<std::string> asciiDomain(std::string_view domain);
};

}  // namespace tolva
