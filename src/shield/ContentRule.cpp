/*
 * Writes a content rule as JSON text by hand. json() appends the members in a fixed order, passing
 * the rule's strings through appendJsonString(), and toJson() parses that same text, so the two
 * forms cannot differ.
 */
#include "shield/ContentRule.h"

#include <nlohmann/json.hpp>

namespace tolva {

void appendJsonString(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    // Unsigned, since a plain char may be negative for bytes from 0x80 up; those would then pass
    // the test below for control characters instead of being copied as they are.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out.push_back(hex[u >> 4]);
          out.push_back(hex[u & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

namespace {

void appendArray(std::string& out, const char* name, const std::vector<std::string>& items) {
  out.push_back('"');
  out += name;
  out += "\":[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    appendJsonString(out, items[i]);
  }
  // The comma can be written unconditionally, because json() puts the url-filter member after the
  // arrays.
  out += "],";
}

const char* actionType(ContentRule::Action action) {
  switch (action) {
    case ContentRule::Action::Block: return "block";
    case ContentRule::Action::IgnorePreviousRules: return "ignore-previous-rules";
    case ContentRule::Action::CssDisplayNone: return "css-display-none";
  }
  return "block";
}

}  // namespace

std::string ContentRule::json() const {
  std::string out;
  out.reserve(96 + urlFilter.size() + selector.size());
  out += "{\"action\":{";
  // The selector goes ahead of the type to keep the members sorted.
  if (action == Action::CssDisplayNone) {
    out += "\"selector\":";
    appendJsonString(out, selector);
    out.push_back(',');
  }
  out += "\"type\":\"";
  out += actionType(action);
  out += "\"},\"trigger\":{";
  // Sorted: if-domain, load-type, resource-type, unless-domain, url-filter, url-filter-is-case-sensitive.
  if (!ifDomains.empty()) appendArray(out, "if-domain", ifDomains);
  if (loadType == LoadType::FirstParty) out += "\"load-type\":[\"first-party\"],";
  if (loadType == LoadType::ThirdParty) out += "\"load-type\":[\"third-party\"],";
  if (!resourceTypes.empty()) appendArray(out, "resource-type", resourceTypes);
  if (!unlessDomains.empty()) appendArray(out, "unless-domain", unlessDomains);
  out += "\"url-filter\":";
  appendJsonString(out, urlFilter);
  if (caseSensitive) out += ",\"url-filter-is-case-sensitive\":true";
  out += "}}";
  return out;
}

// Throws if a string holds bytes that are not UTF-8, since appendJsonString() passes them on
// unchecked.
nlohmann::json ContentRule::toJson() const { return nlohmann::json::parse(json()); }

}  // namespace tolva
