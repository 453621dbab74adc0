/*
 * Writes the HTML page that loads an extension's background scripts in their listed order,
 * escaping each path so that it stays inside its quoted attribute.
 */
#include "extensions/engine/ExtensionBackground.h"

namespace tolva {
std::string ExtensionBackground::escaped(const std::string& text) {
  std::string out;
  // A single pass over the input, so the ampersands written by the replacements are not escaped
  // again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ExtensionBackground::generatedPage() const {
  if (kind != Kind::scripts) return {};
  std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n";
  for (const auto& script : scripts)
    page += std::string("<script") + (module ? " type=\"module\"" : "") + " src=\"/" + escaped(script) + "\"></script>\n";
  return page + "</body></html>\n";
}

}  // namespace tolva
