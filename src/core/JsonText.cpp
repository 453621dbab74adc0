/*
 * Counts open brackets in one pass before the library sees the text, and parse() hands on what
 * passes. The scan judges depth alone: malformed text can pass it and is then discarded by the
 * parser.
 */
#include "JsonText.h"

namespace tolva {

bool JsonText::shallow(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < n && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const auto end = text.find("*/", i + 2);
      // An unclosed comment swallows the rest, so no deeper bracket can follow.
      if (end == std::string_view::npos) return true;
      i = end + 1;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

nlohmann::json JsonText::parse(std::string_view text, bool comments) {
  if (!shallow(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, false, comments);
}

}  // namespace tolva
